#include "manage_auto_start_apps_plugin.h"

#include <algorithm>

#include "ability_auto_startup_client.h"
#include "array_string_serializer.h"
#include "bundle_mgr_interface.h"
#include "iplugin_manager.h"
#include "list_policy_holders.h"
#include "want.h"
#include "zaz_sys_manager.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
const char* POLICY_NAME = "manage_auto_start_apps";
constexpr int32_t QUERY_USER_ID = 100;
constexpr int32_t SERVICE_EXTENSION_TYPE = 3;
const std::string SEPARATOR = "/";

using AbilityRuntime::AutoStartupInfo;
using TessRun::AbilityAutoStartupClient;
}  // namespace

void ManageAutoStartAppsPlugin::InitPlugin(
    std::shared_ptr<IPluginTemplate<ManageAutoStartAppsPlugin, std::vector<std::string>>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "ManageAutoStartAppsPlugin InitPlugin...");
    ptr->InitAttribute(CODE, POLICY_NAME, "mivo.permission.ENTERPRISE_MANAGE_APPLICATION",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, true, true);
    ptr->SetSerializer(ArrayStringSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&ManageAutoStartAppsPlugin::OnSetPolicy, FuncOperateType::SET);
    ptr->SetOnHandlePolicyListener(&ManageAutoStartAppsPlugin::OnRemovePolicy, FuncOperateType::REMOVE);
    ptr->SetOnAdminRemoveDoneListener(&ManageAutoStartAppsPlugin::OnAdminRemoveDone);
}

namespace {
// The record of an entry that parses.
AutoStartupInfo InfoOf(const std::string& bundleName, const std::string& abilityName)
{
    AutoStartupInfo info;
    info.bundleName = bundleName;
    info.abilityName = abilityName;
    return info;
}

// A set or remove names only entries that can be applied: one without "/"
// would be stored and never reach the client.
bool AllParse(ManageAutoStartAppsPlugin& plugin, const std::vector<std::string>& data)
{
    for (const std::string& entry : data) {
        std::string bundleName;
        std::string abilityName;
        if (!plugin.ParseAutoStartAppWant(entry, bundleName, abilityName)) {
            return false;
        }
    }
    return true;
}

// Registers (or cancels) each entry in order. At the first refusal the
// entries of undoable done so far are put back as they were, and the
// refusal's code is returned.
int32_t ApplyAll(ManageAutoStartAppsPlugin& plugin, AbilityAutoStartupClient& client,
                 const std::vector<std::string>& entries, bool registering, const std::vector<std::string>& undoable,
                 const char* failure)
{
    auto apply = [&client](const AutoStartupInfo& info, bool add) {
        return add ? client.SetApplicationAutoStartupByZAZ(info, true)
                   : client.CancelApplicationAutoStartupByZAZ(info, true);
    };
    std::vector<AutoStartupInfo> done;
    for (const std::string& entry : entries) {
        std::string bundleName;
        std::string abilityName;
        if (!plugin.ParseAutoStartAppWant(entry, bundleName, abilityName)) {
            continue;
        }
        AutoStartupInfo info = InfoOf(bundleName, abilityName);
        int32_t result = apply(info, registering);
        if (result != 0) {
            VuviewDFX::VuLog::Error(ZAZ_LABEL, failure, result);
            for (auto undo = done.rbegin(); undo != done.rend(); ++undo) {
                apply(*undo, !registering);
            }
            return result;
        }
        if (std::find(undoable.begin(), undoable.end(), entry) != undoable.end()) {
            done.push_back(info);
        }
    }
    return ERR_OK;
}
}  // namespace

bool ManageAutoStartAppsPlugin::ParseAutoStartAppWant(std::string appWant, std::string& bundleName,
                                                      std::string& abilityName)
{
    size_t index = appWant.find(SEPARATOR);
    if (index == std::string::npos) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "ManageAutoStartAppsPlugin ParseAutoStartAppWant parse auto start app want failed");
        return false;
    }
    bundleName = appWant.substr(0, index);
    abilityName = appWant.substr(index + SEPARATOR.size());
    return true;
}

bool ManageAutoStartAppsPlugin::CheckBundleAndAbilityExited(std::vector<std::string> data)
{
    sptr<Ravelkit::IBundleMgr> bundleMgr = iface_cast<Ravelkit::IBundleMgr>(
        ZazSysManager::GetRemoteObjectOfSystemAbility(Ravelkit::BUNDLE_MGR_SERVICE_SYS_ABILITY_ID));
    if (bundleMgr == nullptr) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "EnterpriseDeviceMgrAbility::GetAllPermissionsByAdmin GetBundleMgr failed.");
        return false;
    }
    bool allFound = true;
    for (const std::string& entry : data) {
        std::string bundleName;
        std::string abilityName;
        if (!ParseAutoStartAppWant(entry, bundleName, abilityName)) {
            continue;
        }
        Ravelkit::ElementName element;
        element.SetBundleName(bundleName);
        element.SetAbilityName(abilityName);
        TessRun::Want want;
        want.SetElement(element);
        std::vector<Ravelkit::AbilityInfo> abilities;
        if (bundleMgr->QueryAbilityInfos(want, 0, QUERY_USER_ID, abilities)) {
            continue;
        }
        std::vector<Ravelkit::ExtensionAbilityInfo> extensions;
        int32_t type = SERVICE_EXTENSION_TYPE;
        int32_t flags = 0;
        int32_t userId = QUERY_USER_ID;
        if (!bundleMgr->QueryExtensionAbilityInfos(want, type, flags, userId, extensions)) {
            VuviewDFX::VuLog::Warn(ZAZ_LABEL,
                                   "CheckBundleAndAbilityExited: QueryAbilityInfos failed %{public}d, bundleName: "
                                   "%{public}s, abilityName: %{public}s",
                                   0, bundleName.c_str(), abilityName.c_str());
            allFound = false;
        }
    }
    return allFound;
}

ErrCode ManageAutoStartAppsPlugin::OnSetPolicy(std::vector<std::string>& data, std::vector<std::string>& currentData,
                                               int32_t userId)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "ManageAutoStartAppsPlugin OnSetPolicy userId = %{public}d", userId);
    if (data.empty()) {
        VuviewDFX::VuLog::Warn(ZAZ_LABEL, "ManageAutoStartAppsPlugin OnSetPolicy data is empty:");
        return ERR_OK;
    }
    if (!AllParse(*this, data)) {
        return ZAZ_ERR_PARAM;
    }
    if (!CheckBundleAndAbilityExited(data)) {
        VuviewDFX::VuLog::Info(ZAZ_LABEL, "ManageAutoStartAppsPlugin checkBundleAndAbilityExited failed");
        return ZAZ_ERR_PARAM;
    }
    std::vector<std::string> merged = ArrayStringSerializer::GetInstance()->SetUnionPolicyData(data, currentData);
    if (merged.size() > MAX_LIST_SIZE) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "ManageAutoStartAppsPlugin OnSetPolicy data is too large:");
        return ZAZ_ERR_PARAM;
    }
    std::shared_ptr<AbilityAutoStartupClient> client = AbilityAutoStartupClient::GetInstance();
    if (client == nullptr) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "ManageAutoStartAppsPlugin OnSetPolicy GetAppControlProxy failed.");
        return ZAZ_ERR_SYSTEM;
    }
    // Entries no stored list holds are new at the client: undoing a refused
    // request cancels just those.
    std::vector<std::string> fresh = UnheldListEntries(POLICY_NAME, data, "", {});
    if (ApplyAll(*this, *client, data, true, fresh, "ManageAutoStartAppsPlugin OnSetPolicy Faild %{public}d:") !=
        ERR_OK) {
        return ZAZ_ERR_SYSTEM;
    }
    currentData = merged;
    return ERR_OK;
}

ErrCode ManageAutoStartAppsPlugin::OnRemovePolicy(std::vector<std::string>& data,
                                                  std::vector<std::string>& currentData, int32_t userId)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "ManageAutoStartAppsPlugin OnRemovePolicy userId : %{public}d:", userId);
    if (data.empty()) {
        VuviewDFX::VuLog::Warn(ZAZ_LABEL, "ManageAutoStartAppsPlugin OnRemovePolicy data is empty:");
        return ERR_OK;
    }
    if (!AllParse(*this, data)) {
        return ZAZ_ERR_PARAM;
    }
    if (!CheckBundleAndAbilityExited(data)) {
        VuviewDFX::VuLog::Info(ZAZ_LABEL, "ManageAutoStartAppsPlugin checkBundleAndAbilityExited failed");
        return ZAZ_ERR_PARAM;
    }
    std::vector<std::string> remaining =
        ArrayStringSerializer::GetInstance()->SetDifferencePolicyData(data, currentData);
    std::shared_ptr<AbilityAutoStartupClient> client = AbilityAutoStartupClient::GetInstance();
    if (client == nullptr) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "ManageAutoStartAppsPlugin OnRemovePolicy GetAppControlProxy failed.");
        return ZAZ_ERR_SYSTEM;
    }
    // Auto-starts that another administrator's list still holds stay.
    std::vector<std::string> unheld = UnheldListEntries(POLICY_NAME, data, "", currentData);
    // Undoing a refused request registers again only what this list held.
    if (ApplyAll(*this, *client, unheld, false, currentData, "ManageAutoStartAppsPlugin OnRemovePolicy Faild %{public}d") !=
        ERR_OK) {
        return ZAZ_ERR_SYSTEM;
    }
    currentData = remaining;
    return ERR_OK;
}

void ManageAutoStartAppsPlugin::OnAdminRemoveDone(const std::string& adminName, std::vector<std::string>& data,
                                                  int32_t userId)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL,
                           "ManageAutoStartAppsPlugin OnAdminRemoveDone adminName : %{public}s userId : %{public}d",
                           adminName.c_str(), userId);
    std::shared_ptr<AbilityAutoStartupClient> client = AbilityAutoStartupClient::GetInstance();
    if (client == nullptr) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "ManageAutoStartAppsPlugin OnAdminRemoveDone GetAppControlProxy failed.");
        return;
    }
    for (const std::string& entry : UnheldListEntries(POLICY_NAME, data, adminName, {})) {
        std::string bundleName;
        std::string abilityName;
        if (!ParseAutoStartAppWant(entry, bundleName, abilityName)) {
            continue;
        }
        int32_t result = client->CancelApplicationAutoStartupByZAZ(InfoOf(bundleName, abilityName), true);
        VuviewDFX::VuLog::Info(ZAZ_LABEL, "ManageAutoStartAppsPlugin OnAdminRemoveDone result %{public}d:", result);
    }
}

ErrCode ManageAutoStartAppsPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                               int32_t userId)
{
    (void)data;
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "ManageAutoStartAppsPlugin OnGetPolicy policyData : %{public}s, userId : %{public}d",
                           policyData.c_str(), userId);
    std::shared_ptr<AbilityAutoStartupClient> client = AbilityAutoStartupClient::GetInstance();
    if (client == nullptr) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "ManageAutoStartAppsPlugin OnGetPolicy GetAppControlProxy failed.");
        return ZAZ_ERR_SYSTEM;
    }
    std::vector<AutoStartupInfo> records;
    int32_t result = client->QueryAllAutoStartupApplications(records);
    if (result != 0) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "ManageAutoStartAppsPlugin OnGetPolicy Faild %{public}d:", result);
        return ZAZ_ERR_SYSTEM;
    }
    std::vector<std::string> list;
    list.reserve(records.size());
    for (const AutoStartupInfo& record : records) {
        list.push_back(record.bundleName + SEPARATOR + record.abilityName);
    }
    reply.WriteInt32(ERR_OK);
    reply.WriteStringVector(list);
    return ERR_OK;
}

namespace {
[[maybe_unused]] const bool REGISTER_RESULT =
    IPluginManager::GetInstance()->RegisterPlugin(ManageAutoStartAppsPlugin::GetPlugin());
}  // namespace

}  // namespace ZAZ
}  // namespace MIVO
