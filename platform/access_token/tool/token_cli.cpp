// token_cli grant|revoke TOKEN PERMISSION: edits the token table named by
// MIVO_ACCESS_TOKEN_TABLE and tells the access-token service, which passes
// the change to its callbacks. A token not yet in the table is added as an
// application token (type 0) of the uid of the same number, whose full
// token is the token.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "access_token_protocol.h"
#include "accesstoken_kit.h"
#include "iservice_registry.h"
#include "message_option.h"
#include "message_parcel.h"

using namespace MIVO;
using namespace MIVO::Security::AccessToken;

int main(int argc, char** argv)
{
    if (argc != 4 || (strcmp(argv[1], "grant") != 0 && strcmp(argv[1], "revoke") != 0)) {
        fprintf(stderr, "usage: token_cli grant|revoke TOKEN PERMISSION\n");
        return 2;
    }
    char* end = nullptr;
    unsigned long token = strtoul(argv[2], &end, 10);
    if (*end != '\0' || token > UINT32_MAX || argv[3][0] == '\0' || strchr(argv[3], ' ') != nullptr ||
        strchr(argv[3], '#') != nullptr) {
        fprintf(stderr, "token_cli: bad token or permission\n");
        return 2;
    }
    const char* path = getenv(TABLE_ENV);
    if (path == nullptr) {
        fprintf(stderr, "token_cli: %s is not set\n", TABLE_ENV);
        return 2;
    }
    bool grant = strcmp(argv[1], "grant") == 0;
    TokenTable table = LoadTokenTable(path);
    auto found = table.tokens.find(static_cast<uint32_t>(token));
    if (found == table.tokens.end()) {
        TokenEntry entry;
        entry.uid = static_cast<uint32_t>(token);
        entry.fullToken = token;
        found = table.tokens.emplace(static_cast<uint32_t>(token), entry).first;
    }
    if (grant) {
        found->second.permissions.insert(argv[3]);
    } else {
        found->second.permissions.erase(argv[3]);
    }
    if (!StoreTokenTable(path, table)) {
        fprintf(stderr, "token_cli: cannot write %s\n", path);
        return 1;
    }
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    sptr<IRemoteObject> service = registry == nullptr ? nullptr : registry->GetSystemAbility(ACCESS_TOKEN_SA_ID);
    if (service == nullptr) {
        fprintf(stderr, "token_cli: table written; no access-token service to notify\n");
        return 0;
    }
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (!data.WriteUint32(static_cast<uint32_t>(token)) || !data.WriteString(argv[3]) ||
        !data.WriteInt32(grant ? 1 : 0) || service->SendRequest(NOTIFY_CHANGE, data, reply, option) != 0) {
        fprintf(stderr, "token_cli: notifying the service failed\n");
        return 1;
    }
    return 0;
}
