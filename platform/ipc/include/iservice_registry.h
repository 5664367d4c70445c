// Client of the system-service registry (ipc_registryd).
#ifndef MIVO_PLATFORM_IPC_ISERVICE_REGISTRY_H
#define MIVO_PLATFORM_IPC_ISERVICE_REGISTRY_H

#include <string>

#include "iremote_object.h"

namespace MIVO {

// Interface token and request codes of the registry.
constexpr const char16_t* SAMGR_INTERFACE_TOKEN = u"lwob.fklho.rqfntfKsyxa";
enum : uint32_t { SAMGR_GET_SYSTEM_ABILITY = 2, SAMGR_ADD_SYSTEM_ABILITY = 3 };
// Codes of our own: services by name (the hardware interfaces).
enum : uint32_t { SAMGR_GET_NAMED_SERVICE = 100, SAMGR_ADD_NAMED_SERVICE = 101, SAMGR_WAIT_NAMED_SERVICE = 102 };
// Longest service name the registry takes, in UTF-16 units.
constexpr size_t SAMGR_MAX_NAME_LENGTH = 256;
// Registry answer for an id that another live process holds.
constexpr int32_t SAMGR_ERR_ID_IN_USE = 17;

class ISystemAbilityManager : public virtual RefBase {
public:
    explicit ISystemAbilityManager(sptr<IRemoteObject> remote) : remote_(std::move(remote)) {}
    // The service registered under id, or null.
    sptr<IRemoteObject> GetSystemAbility(int32_t systemAbilityId);
    sptr<IRemoteObject> CheckSystemAbility(int32_t systemAbilityId) { return GetSystemAbility(systemAbilityId); }
    // The registry's answer: 0 registered, SAMGR_ERR_ID_IN_USE, or an IPC
    // error code.
    int32_t AddSystemAbility(int32_t systemAbilityId, const sptr<IRemoteObject>& ability);
    // The same by name: null when the name has no live entry.
    sptr<IRemoteObject> GetNamedService(const std::u16string& name);
    // 0 registered, SAMGR_ERR_ID_IN_USE when another live process holds
    // the name, ERR_INVALID_DATA for an empty or too long name.
    int32_t AddNamedService(const std::u16string& name, const sptr<IRemoteObject>& service);
    // GetNamedService that waits up to timeoutMs for the name to be
    // registered, not counting an entry of process ignoredPid (0: none),
    // such as one that just died. Null at the end of the wait.
    sptr<IRemoteObject> WaitNamedService(const std::u16string& name, int32_t timeoutMs, int32_t ignoredPid);
    sptr<IRemoteObject> AsObject() { return remote_; }

private:
    sptr<IRemoteObject> remote_;
};

class SystemAbilityManagerClient {
public:
    static SystemAbilityManagerClient& GetInstance();
    // Null when no registry answers.
    sptr<ISystemAbilityManager> GetSystemAbilityManager();

private:
    SystemAbilityManagerClient() = default;
};

}  // namespace MIVO

#endif
