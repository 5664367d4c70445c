#include "shutdown_plugin.h"

#include "int_serializer.h"
#include "iplugin_manager.h"
#include "power_mgr_client.h"

namespace MIVO {
namespace ZAZ {
namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
constexpr uint32_t SHUTDOWN = 1036;
}  // namespace

const bool REGISTER_RESULT = IPluginManager::GetInstance()->RegisterPlugin(ShutdownPlugin::GetPlugin());

void ShutdownPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<ShutdownPlugin, int32_t>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "ShutdownPlugin InitPlugin...");
    ptr->InitAttribute(SHUTDOWN, "shutdown_device", "mivo.permission.ENTERPRISE_REBOOT",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(IntSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&ShutdownPlugin::OnSetPolicy, FuncOperateType::SET);
}

ErrCode ShutdownPlugin::OnSetPolicy()
{
    auto& powerMgrClient = DelayedRefSingleton<PowerMgr::PowerMgrClient>::GetInstance();
    int32_t result = powerMgrClient.ShutDownDevice("zaz_Shutdown");
    if (result != 0) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "ShutdownPlugin:OnSetPolicy send request fail. %{public}d", result);
        return ZAZ_ERR_SYSTEM;
    }
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO
