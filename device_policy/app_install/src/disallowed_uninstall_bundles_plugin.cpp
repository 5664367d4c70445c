#include "disallowed_uninstall_bundles_plugin.h"

#include "app_install_log.h"
#include "array_string_serializer.h"
#include "iplugin_manager.h"

namespace MIVO {
namespace ZAZ {

void DisallowedUninstallBundlesPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<DisallowedUninstallBundlesPlugin, std::vector<std::string>>> ptr)
{
    ZAZ_LOGD("DisallowedUninstallBundlesPlugin InitPlugin...");
    ptr->InitAttribute(CODE, "disallowed_uninstall_bundles", "mivo.permission.ENTERPRISE_SET_BUNDLE_INSTALL_POLICY",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, true);
    ptr->SetSerializer(ArrayStringSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&BundleInstallPlugin::OnSetPolicy, FuncOperateType::SET);
    ptr->SetOnHandlePolicyListener(&BundleInstallPlugin::OnRemovePolicy, FuncOperateType::REMOVE);
    ptr->SetOnAdminRemoveDoneListener(&BundleInstallPlugin::OnAdminRemoveDone);
    SetAppInstallControlRuleType(Ravelkit::AppInstallControlRuleType::DISALLOWED_UNINSTALL);
}

ErrCode DisallowedUninstallBundlesPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId)
{
    ZAZ_LOGI("DisallowedUninstallBundlesPlugin OnGetPolicy policyData : %{public}s, userId : %{public}d", policyData.c_str(), userId);
    return GetBundlePolicy(policyData, data, reply, userId);
}

namespace {
[[maybe_unused]] const bool REGISTER_RESULT = IPluginManager::GetInstance()->RegisterPlugin(DisallowedUninstallBundlesPlugin::GetPlugin());
}  // namespace

}  // namespace ZAZ
}  // namespace MIVO
