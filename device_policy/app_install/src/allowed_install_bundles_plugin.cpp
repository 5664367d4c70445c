#include "allowed_install_bundles_plugin.h"

#include "app_install_log.h"
#include "array_string_serializer.h"
#include "iplugin_manager.h"

namespace MIVO {
namespace ZAZ {

void AllowedInstallBundlesPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<AllowedInstallBundlesPlugin, std::vector<std::string>>> ptr)
{
    ZAZ_LOGD("AllowedInstallBundlesPlugin InitPlugin...");
    ptr->InitAttribute(CODE, "allowed_install_bundles", "mivo.permission.ENTERPRISE_SET_BUNDLE_INSTALL_POLICY",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, true);
    ptr->SetSerializer(ArrayStringSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&BundleInstallPlugin::OnSetPolicy, FuncOperateType::SET);
    ptr->SetOnHandlePolicyListener(&BundleInstallPlugin::OnRemovePolicy, FuncOperateType::REMOVE);
    ptr->SetOnAdminRemoveDoneListener(&BundleInstallPlugin::OnAdminRemoveDone);
    SetAppInstallControlRuleType(Ravelkit::AppInstallControlRuleType::ALLOWED_INSTALL);
}

ErrCode AllowedInstallBundlesPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId)
{
    ZAZ_LOGI("AllowedInstallBundlesPlugin OnGetPolicy policyData : %{public}s, userId : %{public}d", policyData.c_str(), userId);
    return GetBundlePolicy(policyData, data, reply, userId);
}

namespace {
[[maybe_unused]] const bool REGISTER_RESULT = IPluginManager::GetInstance()->RegisterPlugin(AllowedInstallBundlesPlugin::GetPlugin());
}  // namespace

}  // namespace ZAZ
}  // namespace MIVO
