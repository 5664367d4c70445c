/*
 * Looks up a system ability's remote object in the service registry; callers must expect null both
 * when the registry is unavailable and when it returns no object for the id.
 */
#include "zaz_sys_manager.h"

#include "iservice_registry.h"
#include "zaz_log.h"

namespace MIVO {
namespace ZAZ {

sptr<IRemoteObject> ZazSysManager::GetRemoteObjectOfSystemAbility(int32_t systemAbilityId)
{
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    if (registry == nullptr) {
        ZAZ_FW_LOGE("GetRemoteObjectOfSystemAbility: no service registry");
        return nullptr;
    }
    sptr<IRemoteObject> remote = registry->GetSystemAbility(systemAbilityId);
    if (remote == nullptr) {
        // Only logged here; the null still goes to the caller.
        ZAZ_FW_LOGW("GetRemoteObjectOfSystemAbility: %{public}d not registered", systemAbilityId);
    }
    return remote;
}

}  // namespace ZAZ
}  // namespace MIVO
