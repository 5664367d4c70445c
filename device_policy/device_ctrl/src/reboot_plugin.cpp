#include "reboot_plugin.h"

#include "int_serializer.h"
#include "iplugin_manager.h"
#include "power_mgr_client.h"

namespace MIVO {
namespace ZAZ {
namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
constexpr uint32_t REBOOT = 1037;
}  // namespace

const bool REGISTER_RESULT = IPluginManager::GetInstance()->RegisterPlugin(RebootPlugin::GetPlugin());

void RebootPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<RebootPlugin, int32_t>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "RebootPlugin InitPlugin...");
    ptr->InitAttribute(REBOOT, "reboot", "mivo.permission.ENTERPRISE_REBOOT",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(IntSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&RebootPlugin::OnSetPolicy, FuncOperateType::SET);
}

ErrCode RebootPlugin::OnSetPolicy()
{
    auto& powerMgrClient = DelayedRefSingleton<PowerMgr::PowerMgrClient>::GetInstance();
    int32_t result = powerMgrClient.RebootDevice("zaz_Reboot");
    if (result != 0) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "RebootPlugin:OnSetPolicy send request fail. %{public}d", result);
        return ZAZ_ERR_SYSTEM;
    }
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO
