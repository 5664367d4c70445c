#include "os_account_manager.h"

#include "iservice_registry.h"
#include "message_option.h"
#include "message_parcel.h"
#include "os_account_protocol.h"

namespace MIVO {
namespace AccountSA {
namespace {

constexpr int32_t MAX_ACCOUNTS = 1024;

bool Ask(uint32_t code, MessageParcel& reply)
{
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    sptr<IRemoteObject> service = registry == nullptr ? nullptr : registry->GetSystemAbility(OS_ACCOUNT_SA_ID);
    MessageParcel data;
    MessageOption option;
    return service != nullptr && data.WriteInterfaceToken(OS_ACCOUNT_DESCRIPTOR) &&
           service->SendRequest(code, data, reply, option) == 0;
}

}  // namespace

int32_t OsAccountManager::QueryActiveOsAccountIds(std::vector<int32_t>& ids)
{
    MessageParcel reply;
    int32_t result = 0;
    int32_t count = 0;
    if (!Ask(QUERY_ACTIVE_IDS, reply) || !reply.ReadInt32(result)) {
        return ERR_OSACCOUNT_SERVICE_UNAVAILABLE;
    }
    if (result != 0) {
        return result;
    }
    if (!reply.ReadInt32(count) || count < 0 || count > MAX_ACCOUNTS) {
        return ERR_OSACCOUNT_SERVICE_UNAVAILABLE;
    }
    std::vector<int32_t> active;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (!reply.ReadInt32(id)) {
            return ERR_OSACCOUNT_SERVICE_UNAVAILABLE;
        }
        active.push_back(id);
    }
    ids = active;
    return 0;
}

int32_t OsAccountManager::GetRequestCount()
{
    MessageParcel reply;
    int32_t count = -1;
    if (!Ask(GET_REQUEST_COUNT, reply) || !reply.ReadInt32(count)) {
        return -1;
    }
    return count;
}

}  // namespace AccountSA
}  // namespace MIVO
