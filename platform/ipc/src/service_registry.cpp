/*
 * Client side of the service registry: each call packs its arguments into a parcel, sends it to
 * the registry's remote object and unpacks the reply. A request starts with the interface token,
 * followed by the arguments in a fixed order that the receiver has to read back identically.
 * Lookups return an object or null, while registrations return a status code.
 * SystemAbilityManagerClient supplies the manager by wrapping the context object.
 */
#include "iservice_registry.h"

#include "ipc_log.h"
#include "ipc_skeleton.h"
#include "ipc_types.h"

namespace MIVO {

// Null covers several outcomes: no remote, a failed write, a failed transaction, or a reply that
// carries no object. The caller cannot tell an unregistered id from a broken connection.
sptr<IRemoteObject> ISystemAbilityManager::GetSystemAbility(int32_t systemAbilityId)
{
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (remote_ == nullptr || !data.WriteInterfaceToken(SAMGR_INTERFACE_TOKEN) || !data.WriteInt32(systemAbilityId)) {
        return nullptr;
    }
    if (remote_->SendRequest(SAMGR_GET_SYSTEM_ABILITY, data, reply, option) != ERR_NONE) {
        return nullptr;
    }
    return reply.ReadRemoteObject();
}

int32_t ISystemAbilityManager::AddSystemAbility(int32_t systemAbilityId, const sptr<IRemoteObject>& ability)
{
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (remote_ == nullptr || ability == nullptr) {
        return ERR_INVALID_DATA;
    }
    // The trailing bool, int32 and two strings are fixed here rather than taken from the caller,
    // yet they are part of the request layout and must keep their order.
    if (!data.WriteInterfaceToken(SAMGR_INTERFACE_TOKEN) || !data.WriteInt32(systemAbilityId) ||
        !data.WriteRemoteObject(ability) || !data.WriteBool(false) || !data.WriteInt32(0) ||
        !data.WriteString16(u"") || !data.WriteString16(u"")) {
        return ERR_INVALID_DATA;
    }
    int32_t status = remote_->SendRequest(SAMGR_ADD_SYSTEM_ABILITY, data, reply, option);
    if (status != ERR_NONE) {
        return status;
    }
    // Two results are involved: status says whether the transaction went through, result is the
    // registry's own answer. A reply too short to hold one counts as ERR_INVALID_DATA.
    int32_t result = 0;
    return reply.ReadInt32(result) ? result : ERR_INVALID_DATA;
}

sptr<IRemoteObject> ISystemAbilityManager::GetNamedService(const std::u16string& name)
{
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (remote_ == nullptr || !data.WriteInterfaceToken(SAMGR_INTERFACE_TOKEN) || !data.WriteString16(name)) {
        return nullptr;
    }
    if (remote_->SendRequest(SAMGR_GET_NAMED_SERVICE, data, reply, option) != ERR_NONE) {
        return nullptr;
    }
    return reply.ReadRemoteObject();
}

sptr<IRemoteObject> ISystemAbilityManager::WaitNamedService(const std::u16string& name, int32_t timeoutMs,
                                                           int32_t ignoredPid)
{
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    // Neither the timeout nor the pid is acted on locally; both travel in the request for the
    // registry to apply.
    if (remote_ == nullptr || !data.WriteInterfaceToken(SAMGR_INTERFACE_TOKEN) || !data.WriteString16(name) ||
        !data.WriteInt32(timeoutMs) || !data.WriteInt32(ignoredPid)) {
        return nullptr;
    }
    if (remote_->SendRequest(SAMGR_WAIT_NAMED_SERVICE, data, reply, option) != ERR_NONE) {
        return nullptr;
    }
    return reply.ReadRemoteObject();
}

int32_t ISystemAbilityManager::AddNamedService(const std::u16string& name, const sptr<IRemoteObject>& service)
{
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (remote_ == nullptr || service == nullptr) {
        return ERR_INVALID_DATA;
    }
    if (!data.WriteInterfaceToken(SAMGR_INTERFACE_TOKEN) || !data.WriteString16(name) ||
        !data.WriteRemoteObject(service)) {
        return ERR_INVALID_DATA;
    }
    int32_t status = remote_->SendRequest(SAMGR_ADD_NAMED_SERVICE, data, reply, option);
    if (status != ERR_NONE) {
        return status;
    }
    int32_t result = 0;
    return reply.ReadInt32(result) ? result : ERR_INVALID_DATA;
}

SystemAbilityManagerClient& SystemAbilityManagerClient::GetInstance()
{
    // Allocated once and not deleted, so the reference stays usable even while static objects are
    // being destroyed at exit.
    static SystemAbilityManagerClient* client = new SystemAbilityManagerClient();
    return *client;
}

sptr<ISystemAbilityManager> SystemAbilityManagerClient::GetSystemAbilityManager()
{
    sptr<IRemoteObject> registry = IPCSkeleton::GetContextObject();
    if (registry == nullptr) {
        return nullptr;
    }
    // Every call builds a new manager around the current context object, so nothing is cached
    // between calls. A failed allocation gives a null sptr, which callers have to check as they do
    // for a missing registry.
    return sptr<ISystemAbilityManager>(new (std::nothrow) ISystemAbilityManager(registry));
}

}  // namespace MIVO
