#include "reset_factory_plugin.h"

#include "iplugin_manager.h"
#include "string_serializer.h"
#include "update_service_kits.h"

namespace MIVO {
namespace ZAZ {
namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
constexpr uint32_t RESET_FACTORY = 1005;
}  // namespace

const bool REGISTER_RESULT = IPluginManager::GetInstance()->RegisterPlugin(ResetFactoryPlugin::GetPlugin());

void ResetFactoryPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<ResetFactoryPlugin, std::string>> ptr)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "ResetFactoryPlugin InitPlugin...");
    ptr->InitAttribute(RESET_FACTORY, "reset_factory", "mivo.permission.ENTERPRISE_RESET_DEVICE",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(StringSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&ResetFactoryPlugin::OnSetPolicy, FuncOperateType::SET);
}

ErrCode ResetFactoryPlugin::OnSetPolicy()
{
    UpdateEngine::BusinessError businessError;
    int32_t result = UpdateEngine::UpdateServiceKits::GetInstance().FactoryReset(businessError);
    if (result != 0) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "ResetFactoryPlugin:OnSetPolicy send request fail. %{public}d", result);
        return ZAZ_ERR_SYSTEM;
    }
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO
