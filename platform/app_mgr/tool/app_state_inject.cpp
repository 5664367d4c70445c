// app_state_inject ability|extension|died|created|process UID STATE [BUNDLE]
// Sends one notification through the application manager (id 501) to every
// registered observer; prints how many took it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app_mgr_interface.h"
#include "iservice_registry.h"

using namespace MIVO;
using namespace MIVO::Ravelkit;

namespace {

int Usage()
{
    fprintf(stderr, "usage: app_state_inject ability|extension|died|created|process UID STATE [BUNDLE]\n");
    return 2;
}

bool ParseInt(const char* text, int32_t& value)
{
    char* end = nullptr;
    long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int32_t uid = 0;
    int32_t state = 0;
    if ((argc != 4 && argc != 5) || !ParseInt(argv[2], uid) || !ParseInt(argv[3], state)) {
        return Usage();
    }
    std::string kind = argv[1];
    std::string bundle = argc == 5 ? argv[4] : "mivo.test.app";
    MessageParcel data;
    data.WriteInterfaceToken(IAppMgr::GetDescriptor());
    if (kind == "ability" || kind == "extension") {
        data.WriteInt32(static_cast<int32_t>(kind == "ability" ? AppObserverCode::ON_ABILITY_STATE_CHANGED
                                                               : AppObserverCode::ON_EXTENSION_STATE_CHANGED));
        AbilityStateData record;
        record.bundleName = bundle;
        record.abilityName = "EntryAbility";
        record.uid = uid;
        record.abilityState = state;
        record.Marshalling(data);
    } else if (kind == "died" || kind == "created" || kind == "process") {
        AppObserverCode code = kind == "died"      ? AppObserverCode::ON_PROCESS_DIED
                               : kind == "created" ? AppObserverCode::ON_PROCESS_CREATED
                                                   : AppObserverCode::ON_PROCESS_STATE_CHANGED;
        data.WriteInt32(static_cast<int32_t>(code));
        ProcessData record;
        record.bundleName = bundle;
        record.uid = uid;
        record.state = state;
        record.Marshalling(data);
    } else {
        return Usage();
    }
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    sptr<IRemoteObject> service = registry == nullptr ? nullptr : registry->GetSystemAbility(APP_MGR_SERVICE_ID);
    if (service == nullptr) {
        fprintf(stderr, "app_state_inject: application manager not found\n");
        return 1;
    }
    MessageParcel reply;
    MessageOption option;
    int32_t delivered = -1;
    if (service->SendRequest(static_cast<uint32_t>(AppMgrCode::INJECT_STATE), data, reply, option) != 0 ||
        !reply.ReadInt32(delivered) || delivered < 0) {
        fprintf(stderr, "app_state_inject: refused\n");
        return 1;
    }
    printf("delivered %d\n", delivered);
    return 0;
}
