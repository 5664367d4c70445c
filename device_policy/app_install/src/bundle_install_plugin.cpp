#include "bundle_install_plugin.h"

#include "app_install_log.h"
#include "array_string_serializer.h"
#include "bundle_mgr_access.h"
#include "list_policy_holders.h"

namespace MIVO {
namespace ZAZ {

namespace {
// The stored policy of each rule type.
std::string PolicyNameOf(Ravelkit::AppInstallControlRuleType type)
{
    switch (type) {
        case Ravelkit::AppInstallControlRuleType::ALLOWED_INSTALL:
            return "allowed_install_bundles";
        case Ravelkit::AppInstallControlRuleType::DISALLOWED_INSTALL:
            return "disallowed_install_bundles";
        case Ravelkit::AppInstallControlRuleType::DISALLOWED_UNINSTALL:
            return "disallowed_uninstall_bundles";
        default:
            return "";
    }
}
}  // namespace

void BundleInstallPlugin::SetAppInstallControlRuleType(Ravelkit::AppInstallControlRuleType type)
{
    type_ = type;
}

sptr<Ravelkit::IAppControlMgr> BundleInstallPlugin::GetAppControlProxy()
{
    return BundleMgrAccess::GetAppControl();
}

ErrCode BundleInstallPlugin::OnSetPolicy(std::vector<std::string>& data, std::vector<std::string>& currentData,
                                         int32_t userId)
{
    if (data.empty()) {
        ZAZ_LOGW("BundleInstallPlugin OnSetPolicy data is empty.");
        return ERR_OK;
    }
    std::vector<std::string> merged = ArrayStringSerializer::GetInstance()->SetUnionPolicyData(data, currentData);
    if (merged.size() > MAX_LIST_SIZE) {
        ZAZ_LOGE("BundleInstallPlugin OnSetPolicy data is too large.");
        return ZAZ_ERR_PARAM;
    }
    sptr<Ravelkit::IAppControlMgr> appControl = GetAppControlProxy();
    if (appControl == nullptr) {
        ZAZ_LOGE("BundleInstallPlugin OnSetPolicy GetAppControlProxy failed.");
        return ZAZ_ERR_SYSTEM;
    }
    int32_t result = appControl->AddAppInstallControlRule(data, type_, userId);
    if (result != 0) {
        ZAZ_LOGE("BundleInstallPlugin OnSetPolicyDone Faild %{public}d:", result);
        return ZAZ_ERR_SYSTEM;
    }
    currentData = merged;
    return ERR_OK;
}

std::vector<std::string> BundleInstallPlugin::UnheldEntries(const std::vector<std::string>& data,
                                                            const std::string& skipAdmin,
                                                            const std::vector<std::string>& ownList)
{
    return UnheldListEntries(PolicyNameOf(type_), data, skipAdmin, ownList);
}

ErrCode BundleInstallPlugin::OnRemovePolicy(std::vector<std::string>& data, std::vector<std::string>& currentData,
                                            int32_t userId)
{
    if (data.empty()) {
        ZAZ_LOGW("BundleInstallPlugin OnRemovePolicy data is empty.");
        return ERR_OK;
    }
    std::vector<std::string> remaining =
        ArrayStringSerializer::GetInstance()->SetDifferencePolicyData(data, currentData);
    sptr<Ravelkit::IAppControlMgr> appControl = GetAppControlProxy();
    if (appControl == nullptr) {
        ZAZ_LOGE("BundleInstallPlugin OnRemovePolicy GetAppControlProxy failed.");
        return ZAZ_ERR_SYSTEM;
    }
    // Rules that another administrator's list still holds stay in force.
    std::vector<std::string> unheld = UnheldEntries(data, "", currentData);
    if (!unheld.empty()) {
        int32_t result = appControl->DeleteAppInstallControlRule(type_, unheld, userId);
        if (result != 0) {
            ZAZ_LOGE("BundleInstallPlugin DeleteAppInstallControlRule OnRemovePolicy faild %{public}d:", result);
            return ZAZ_ERR_SYSTEM;
        }
    }
    currentData = remaining;
    return ERR_OK;
}

void BundleInstallPlugin::OnAdminRemoveDone(const std::string& adminName, std::vector<std::string>& data,
                                            int32_t userId)
{
    ZAZ_LOGI("AllowedInstallBundlesPlugin OnAdminRemoveDone adminName : %{public}s userId : %{public}d",
             adminName.c_str(), userId);
    sptr<Ravelkit::IAppControlMgr> appControl = GetAppControlProxy();
    if (appControl == nullptr) {
        ZAZ_LOGE("BundleInstallPlugin OnAdminRemoveDone GetAppControlProxy failed.");
        return;
    }
    std::vector<std::string> unheld = UnheldEntries(data, adminName, {});
    if (unheld.empty()) {
        return;
    }
    int32_t result = appControl->DeleteAppInstallControlRule(type_, unheld, userId);
    ZAZ_LOGD("BundleInstallPlugin OnAdminRemoveDone result %{public}d:", result);
}

ErrCode BundleInstallPlugin::GetBundlePolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                             int32_t userId)
{
    (void)data;
    (void)userId;
    std::vector<std::string> list;
    ArrayStringSerializer::GetInstance()->Deserialize(policyData, list);
    reply.WriteInt32(ERR_OK);
    reply.WriteInt32(static_cast<int32_t>(list.size()));
    reply.WriteStringVector(list);
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO
