/*
 * Turns account calls into IPC requests to the account service and keeps no state between them. A
 * call writes its arguments into a parcel in the order the protocol header gives, Send puts them
 * behind the interface token and delivers them, and the reply is then read in the protocol's
 * order. Output parameters are assigned only after the whole reply has been read, so a failing
 * call leaves the caller's value as it was.
 */
#include "os_account_manager.h"

#include "iservice_registry.h"
#include "message_option.h"
#include "message_parcel.h"
#include "os_account_protocol.h"

namespace MIVO {
namespace AccountSA {
namespace {

constexpr int32_t MAX_ACCOUNTS = 1024;

constexpr int32_t MAX_CONSTRAINTS = 1024;

// Sends the request whose arguments follow the token in args.
bool Send(uint32_t code, MessageParcel& args, MessageParcel& reply)
{
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    // The lookup is made for each request. A missing registry and a missing service both end as a
    // null service, which the check below turns into false.
    sptr<IRemoteObject> service = registry == nullptr ? nullptr : registry->GetSystemAbility(OS_ACCOUNT_SA_ID);
    MessageParcel data;
    MessageOption option;
    if (service == nullptr || !data.WriteInterfaceToken(OS_ACCOUNT_DESCRIPTOR)) {
        return false;
    }
    // The bytes are appended raw, so args may carry plain values only, not remote objects. Ask
    // passes an empty parcel, and then the token is the whole message.
    size_t size = args.GetDataSize();
    if (size > 0 && !data.WriteBuffer(reinterpret_cast<const void*>(args.GetData()), size)) {
        return false;
    }
    // Zero says that the request was delivered, not that the service agreed to it; that answer is
    // in the reply.
    return service->SendRequest(code, data, reply, option) == 0;
}

bool Ask(uint32_t code, MessageParcel& reply)
{
    MessageParcel none;
    return Send(code, none, reply);
}

// The result word of a request that answers only that.
int32_t ResultOf(uint32_t code, MessageParcel& args)
{
    MessageParcel reply;
    int32_t result = 0;
    if (!Send(code, args, reply) || !reply.ReadInt32(result)) {
        return ERR_OSACCOUNT_SERVICE_UNAVAILABLE;
    }
    return result;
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
    // The service's own code goes to the caller unchanged, and nothing after the result word is
    // read.
    if (result != 0) {
        return result;
    }
    // The count comes from another process, so it is bounded before it drives the loop: 1024 is
    // accepted, 1025 and -1 are not.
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

int32_t OsAccountManager::CreateOsAccount(const std::string& name, OsAccountType type, OsAccountInfo& info)
{
    MessageParcel args;
    MessageParcel reply;
    int32_t result = 0;
    // The chain stops at the first failure, so a request with incomplete arguments is never sent.
    if (!args.WriteString(name) || !args.WriteInt32(static_cast<int32_t>(type)) ||
        !Send(CREATE_ACCOUNT, args, reply) || !reply.ReadInt32(result)) {
        return ERR_OSACCOUNT_SERVICE_UNAVAILABLE;
    }
    if (result != 0) {
        return result;
    }
    OsAccountInfo created;
    if (!created.ReadFromParcel(reply)) {
        return ERR_OSACCOUNT_SERVICE_UNAVAILABLE;
    }
    info = created;
    return 0;
}

int32_t OsAccountManager::IsOsAccountExists(int32_t id, bool& isExists)
{
    MessageParcel args;
    MessageParcel reply;
    int32_t result = 0;
    bool exists = false;
    if (!args.WriteInt32(id) || !Send(ACCOUNT_EXISTS, args, reply) || !reply.ReadInt32(result)) {
        return ERR_OSACCOUNT_SERVICE_UNAVAILABLE;
    }
    if (result != 0) {
        return result;
    }
    if (!reply.ReadBool(exists)) {
        return ERR_OSACCOUNT_SERVICE_UNAVAILABLE;
    }
    isExists = exists;
    return 0;
}

int32_t OsAccountManager::SetGlobalOsAccountConstraints(const std::vector<std::string>& constraints, bool enable,
                                                        int32_t enforcerId, bool isDeviceOwner)
{
    MessageParcel args;
    // A failed write is reported before anything is sent; from there on the code comes from
    // ResultOf.
    if (!args.WriteStringVector(constraints) || !args.WriteBool(enable) || !args.WriteInt32(enforcerId) ||
        !args.WriteBool(isDeviceOwner)) {
        return ERR_OSACCOUNT_INVALID_PARAMETER;
    }
    return ResultOf(SET_GLOBAL_CONSTRAINTS, args);
}

int32_t OsAccountManager::SetSpecificOsAccountConstraints(const std::vector<std::string>& constraints, bool enable,
                                                          int32_t targetId, int32_t enforcerId, bool isDeviceOwner)
{
    MessageParcel args;
    // targetId goes before enforcerId. Both are int32, so a swap would still parse and would
    // constrain the wrong account.
    if (!args.WriteStringVector(constraints) || !args.WriteBool(enable) || !args.WriteInt32(targetId) ||
        !args.WriteInt32(enforcerId) || !args.WriteBool(isDeviceOwner)) {
        return ERR_OSACCOUNT_INVALID_PARAMETER;
    }
    return ResultOf(SET_SPECIFIC_CONSTRAINTS, args);
}

int32_t OsAccountManager::GetOsAccountAllConstraints(int32_t id, std::vector<std::string>& constraints)
{
    MessageParcel args;
    MessageParcel reply;
    int32_t result = 0;
    std::vector<std::string> names;
    if (!args.WriteInt32(id) || !Send(GET_ALL_CONSTRAINTS, args, reply) || !reply.ReadInt32(result)) {
        return ERR_OSACCOUNT_SERVICE_UNAVAILABLE;
    }
    if (result != 0) {
        return result;
    }
    if (!reply.ReadStringVector(&names) || names.size() > static_cast<size_t>(MAX_CONSTRAINTS)) {
        return ERR_OSACCOUNT_SERVICE_UNAVAILABLE;
    }
    constraints = names;
    return 0;
}

int32_t OsAccountManager::GetRequestCount()
{
    MessageParcel reply;
    // This reply has no result word: its first int32 is the count itself, so failure is told by -1
    // instead of an error code.
    int32_t count = -1;
    if (!Ask(GET_REQUEST_COUNT, reply) || !reply.ReadInt32(count)) {
        return -1;
    }
    return count;
}

}  // namespace AccountSA
}  // namespace MIVO
