#include "lock_screen_plugin.h"

#include "int_serializer.h"
#include "iplugin_manager.h"
#include "screenlock_manager.h"

namespace MIVO {
namespace ZAZ {
namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
constexpr uint32_t LOCK_SCREEN = 1033;
// The screen-lock manager's success code.
constexpr int32_t SCREEN_LOCK_OK = 77856768;
}  // namespace

const bool REGISTER_RESULT = IPluginManager::GetInstance()->RegisterPlugin(LockScreenPlugin::GetPlugin());

void LockScreenPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<LockScreenPlugin, int32_t>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "LockScreenPlugin InitPlugin...");
    ptr->InitAttribute(LOCK_SCREEN, "lock_screen", "mivo.permission.ENTERPRISE_LOCK_DEVICE",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(IntSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&LockScreenPlugin::OnSetPolicy, FuncOperateType::SET);
}

ErrCode LockScreenPlugin::OnSetPolicy(int32_t& userId)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "LockScreenPlugin OnSetPolicy userId = %{public}d.", userId);
    int32_t result;
    {
        sptr<ScreenLock::ScreenLockManager> manager = ScreenLock::ScreenLockManager::GetInstance();
        if (manager == nullptr) {
            VuviewDFX::VuLog::Error(ZAZ_LABEL, "LockScreenPlugin:OnSetPolicy screen lock manager is null.");
            return ZAZ_ERR_SYSTEM;
        }
        result = manager->Lock(userId);
    }
    if (result != SCREEN_LOCK_OK) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "LockScreenPlugin:OnSetPolicy send request fail. %{public}d", result);
        return ZAZ_ERR_SYSTEM;
    }
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO
