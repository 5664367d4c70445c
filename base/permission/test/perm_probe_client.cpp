// perm_probe_client CODE [PERMISSION]: one request to the probe service
// (4260) as whoever runs it; prints the answer (1/0 for verdicts).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "iservice_registry.h"
#include "message_option.h"
#include "message_parcel.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 2;
    }
    uint32_t code = static_cast<uint32_t>(strtoul(argv[1], nullptr, 10));
    auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    auto probe = registry == nullptr ? nullptr : registry->GetSystemAbility(4260);
    if (probe == nullptr) {
        fprintf(stderr, "perm_probe_client: no probe service\n");
        return 3;
    }
    MIVO::MessageParcel data;
    MIVO::MessageParcel reply;
    MIVO::MessageOption option;
    if (code == 1 && !data.WriteString(argc > 2 ? argv[2] : "")) {
        return 3;
    }
    if (probe->SendRequest(code, data, reply, option) != 0) {
        fprintf(stderr, "perm_probe_client: request failed\n");
        return 3;
    }
    if (code == 1) {
        bool verdict = false;
        if (!reply.ReadBool(verdict)) {
            return 3;
        }
        printf("%d\n", verdict ? 1 : 0);
    } else {
        int32_t value = 0;
        if (!reply.ReadInt32(value)) {
            return 3;
        }
        printf("%d\n", value);
    }
    return 0;
}
