#include "disallowed_running_bundles_plugin.h"

#include "array_string_serializer.h"
#include "iplugin_manager.h"
#include "list_policy_holders.h"
#include "zaz_sys_manager.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
const char* POLICY_NAME = "disallow_running_bundles";

std::vector<Ravelkit::AppRunningControlRule> RulesOf(const std::vector<std::string>& entries)
{
    std::vector<Ravelkit::AppRunningControlRule> rules;
    rules.reserve(entries.size());
    for (const std::string& entry : entries) {
        rules.push_back({entry, ""});
    }
    return rules;
}
}  // namespace

void DisallowedRunningBundlesPlugin::InitPlugin(
    std::shared_ptr<IPluginTemplate<DisallowedRunningBundlesPlugin, std::vector<std::string>>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "DisallowedRunningBundlesPlugin InitPlugin...");
    ptr->InitAttribute(CODE, POLICY_NAME, "mivo.permission.ENTERPRISE_MANAGE_SET_APP_RUNNING_POLICY",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, true, true);
    ptr->SetSerializer(ArrayStringSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&DisallowedRunningBundlesPlugin::OnSetPolicy, FuncOperateType::SET);
    ptr->SetOnHandlePolicyListener(&DisallowedRunningBundlesPlugin::OnRemovePolicy, FuncOperateType::REMOVE);
    ptr->SetOnAdminRemoveDoneListener(&DisallowedRunningBundlesPlugin::OnAdminRemoveDone);
}

sptr<Ravelkit::IAppControlMgr> DisallowedRunningBundlesPlugin::GetAppControlProxy()
{
    sptr<Ravelkit::IBundleMgr> bundleMgr = iface_cast<Ravelkit::IBundleMgr>(
        ZazSysManager::GetRemoteObjectOfSystemAbility(Ravelkit::BUNDLE_MGR_SERVICE_SYS_ABILITY_ID));
    return bundleMgr == nullptr ? nullptr : bundleMgr->GetAppControlProxy();
}

ErrCode DisallowedRunningBundlesPlugin::OnSetPolicy(std::vector<std::string>& data,
                                                    std::vector<std::string>& currentData, int32_t userId)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "DisallowedRunningBundlesPlugin OnSetPolicy userId = %{public}d", userId);
    if (data.empty()) {
        VuviewDFX::VuLog::Warn(ZAZ_LABEL, "DisallowedRunningBundlesPlugin OnSetPolicy data is empty:");
        return ERR_OK;
    }
    std::vector<std::string> merged = ArrayStringSerializer::GetInstance()->SetUnionPolicyData(data, currentData);
    if (merged.size() > MAX_LIST_SIZE) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "DisallowedRunningBundlesPlugin OnSetPolicy data is too large:");
        return ZAZ_ERR_PARAM;
    }
    std::vector<Ravelkit::AppRunningControlRule> rules = RulesOf(data);
    sptr<Ravelkit::IAppControlMgr> appControl = GetAppControlProxy();
    if (appControl == nullptr) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "DisallowedRunningBundlesPlugin OnSetPolicy GetAppControlProxy failed.");
        return ZAZ_ERR_SYSTEM;
    }
    int32_t result = appControl->AddAppRunningControlRule(rules, userId);
    if (result != 0) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "DisallowedRunningBundlesPlugin OnSetPolicyDone Faild %{public}d:", result);
        return ZAZ_ERR_SYSTEM;
    }
    currentData = merged;
    return ERR_OK;
}

ErrCode DisallowedRunningBundlesPlugin::OnRemovePolicy(std::vector<std::string>& data,
                                                       std::vector<std::string>& currentData, int32_t userId)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "DisallowedRunningBundlesPlugin OnRemovePolicy userId : %{public}d:", userId);
    if (data.empty()) {
        VuviewDFX::VuLog::Warn(ZAZ_LABEL, "DisallowedRunningBundlesPlugin OnRemovePolicy data is empty:");
        return ERR_OK;
    }
    std::vector<std::string> remaining =
        ArrayStringSerializer::GetInstance()->SetDifferencePolicyData(data, currentData);
    std::vector<Ravelkit::AppRunningControlRule> rules =
        RulesOf(UnheldListEntries(POLICY_NAME, data, "", currentData));
    sptr<Ravelkit::IAppControlMgr> appControl = GetAppControlProxy();
    if (appControl == nullptr) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "DisallowedRunningBundlesPlugin OnRemovePolicy GetAppControlProxy failed.");
        return ZAZ_ERR_SYSTEM;
    }
    int32_t result = appControl->DeleteAppRunningControlRule(rules, userId);
    if (result != 0) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL,
                                "DisallowedRunningBundlesPlugin DeleteAppInstallControlRule OnRemovePolicy faild %{public}d:",
                                result);
        return ZAZ_ERR_SYSTEM;
    }
    currentData = remaining;
    return ERR_OK;
}

void DisallowedRunningBundlesPlugin::OnAdminRemoveDone(const std::string& adminName, std::vector<std::string>& data,
                                                       int32_t userId)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL,
                           "DisallowedRunningBundlesPlugin OnAdminRemoveDone adminName : %{public}s userId : %{public}d",
                           adminName.c_str(), userId);
    std::vector<Ravelkit::AppRunningControlRule> rules = RulesOf(UnheldListEntries(POLICY_NAME, data, adminName, {}));
    sptr<Ravelkit::IAppControlMgr> appControl = GetAppControlProxy();
    if (appControl == nullptr) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL,
                                "DisallowedRunningBundlesPlugin OnAdminRemoveDone GetAppControlProxy failed.");
        return;
    }
    int32_t result = appControl->DeleteAppRunningControlRule(rules, userId);
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "DisallowedRunningBundlesPlugin OnAdminRemoveDone result %{public}d:", result);
}

ErrCode DisallowedRunningBundlesPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data,
                                                    MessageParcel& reply, int32_t userId)
{
    (void)data;
    VuviewDFX::VuLog::Info(ZAZ_LABEL,
                           "DisallowedRunningBundlesPlugin OnGetPolicy policyData : %{public}s, userId : %{public}d",
                           policyData.c_str(), userId);
    std::vector<std::string> list;
    GetPlugin()->GetSerializer()->Deserialize(policyData, list);
    reply.WriteInt32(ERR_OK);
    reply.WriteInt32(static_cast<int32_t>(list.size()));
    reply.WriteStringVector(list);
    return ERR_OK;
}

namespace {
[[maybe_unused]] const bool REGISTER_RESULT =
    IPluginManager::GetInstance()->RegisterPlugin(DisallowedRunningBundlesPlugin::GetPlugin());
}  // namespace

}  // namespace ZAZ
}  // namespace MIVO
