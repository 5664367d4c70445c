/*
 * Keeps a map of app id to policy text and announces changes of the merged map with a common
 * event. A set request edits one entry of the administrator's current map, and the done listener
 * publishes the event only if the merged result changed. A get parses the stored text it is handed
 * and returns the entry of one application, taking the caller's own app id when the request names
 * none.
 */
#include "set_browser_policies_plugin.h"

#include "bundle_manager_utils.h"
#include "common_event_manager.h"
#include "iplugin_manager.h"
#include "map_string_serializer.h"
#include "want.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
const std::string BROWSER_POLICY_CHANGED_EVENT = "com.mivo.zaz.browserpolicychanged";
}  // namespace

void SetBrowserPoliciesPlugin::InitPlugin(
    std::shared_ptr<IPluginTemplate<SetBrowserPoliciesPlugin, std::map<std::string, std::string>>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "SetBrowserPoliciesPlugin InitPlugin.");
    // Only set needs a permission: any caller may read an application's text.
    ptr->InitAttribute(1024, "set_browser_policies", true, true);
    ptr->InitPermission(FuncOperateType::SET, "mivo.permission.ENTERPRISE_SET_BROWSER_POLICY",
                        IPlugin::PermissionType::SUPER_DEVICE_ADMIN);
    ptr->SetSerializer(MapStringSerializer::GetInstance());
    // OnSetPolicy only edits the map; publishing waits for the done listener, which is told
    // whether the merged map changed.
    ptr->SetOnHandlePolicyListener(&SetBrowserPoliciesPlugin::OnSetPolicy, FuncOperateType::SET);
    ptr->SetOnHandlePolicyDoneListener(&SetBrowserPoliciesPlugin::OnSetPolicyDone, FuncOperateType::SET);
}

ErrCode SetBrowserPoliciesPlugin::OnSetPolicy(std::map<std::string, std::string>& policies,
                                              std::map<std::string, std::string>& currentPolicies, int32_t userId)
{
    (void)userId;
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "SetBrowserPoliciesPlugin OnSetPolicy.");
    if (policies.empty()) {
        VuviewDFX::VuLog::Debug(ZAZ_LABEL, "SetBrowserPoliciesPlugin policies is empty.");
        return ZAZ_ERR_PARAM;
    }
    // Further entries are not an error: a request with three applies one, logs 2 and still returns
    // ERR_OK.
    if (policies.size() > 1) {
        VuviewDFX::VuLog::Warn(ZAZ_LABEL, "SetBrowserPoliciesPlugin ignores %{public}d further entries",
                               static_cast<int>(policies.size() - 1));
    }
    // One application per request: the smallest key.
    const auto& entry = *policies.begin();
    // An empty text means removal. Erasing an id that is not in the map does nothing, so such a
    // request succeeds without a change.
    if (entry.second.empty()) {
        currentPolicies.erase(entry.first);
    } else {
        currentPolicies[entry.first] = entry.second;
    }
    return ERR_OK;
}

void SetBrowserPoliciesPlugin::OnSetPolicyDone(bool isGlobalChanged)
{
    if (isGlobalChanged) {
        NotifyBrowserPolicyChanged();
    }
}

void SetBrowserPoliciesPlugin::NotifyBrowserPolicyChanged()
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "SetBrowserPoliciesPlugin NotifyBrowserPolicyChanged.");
    TessRun::Want want;
    // The event holds its action and nothing else, neither app id nor text, so a receiver has to
    // ask for the policy itself.
    want.SetAction(BROWSER_POLICY_CHANGED_EVENT);
    EventFwk::CommonEventData event;
    event.SetWant(want);
    // A failed publish is only logged; the set that led to it is not undone.
    if (!EventFwk::CommonEventManager::PublishCommonEvent(event)) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "NotifyBrowserPolicyChanged failed.");
    }
}

ErrCode SetBrowserPoliciesPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                              int32_t userId)
{
    (void)userId;
    // The result of the parse is ignored on purpose of the reply: empty or broken text leaves no
    // entry to find, and the get answers ERR_OK with an empty string.
    std::map<std::string, std::string> policies;
    (void)MapStringSerializer::GetInstance()->Deserialize(policyData, policies);
    std::string appId = data.ReadString();
    // The lookup by calling uid runs only for an empty id. If it fails, the reply is the error
    // word without a string.
    if (appId.empty() && BundleManagerUtils::GetAppIdByCallingUid(appId) != ERR_OK) {
        reply.WriteInt32(ZAZ_ERR_SYSTEM);
        return ZAZ_ERR_SYSTEM;
    }
    auto found = policies.find(appId);
    reply.WriteInt32(ERR_OK);
    reply.WriteString(found == policies.end() ? std::string() : found->second);
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO

namespace {
const bool REGISTER_RESULT =
    MIVO::ZAZ::IPluginManager::GetInstance()->RegisterPlugin(MIVO::ZAZ::SetBrowserPoliciesPlugin::GetPlugin());
}  // namespace
