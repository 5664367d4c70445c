/*
 * Answers requests over IPC for policies kept by plugins. OnRemoteRequest reads the header, serves
 * the list and administrator removal itself and passes other codes to HandlePolicy, which checks
 * the code, the caller's permission and the stored state before a get, set or remove runs. Each
 * policy code has its own reader-writer lock, held from reading the texts until the plugin's last
 * call for the request. New texts go through the store, which writes the file before the policy
 * manager sees them. TokenVerdicts caches permission answers only while both change reports and
 * the death notice are in place.
 */
#include "policy_service.h"

#include "accesstoken_kit.h"
#include "func_code_utils.h"
#include "ipc_skeleton.h"
#include "iplugin_manager.h"
#include "ipolicy_manager.h"
#include "vulog/log.h"
#include "zaz_sys_manager.h"

namespace MIVO {
namespace ZAZ {

namespace {
// Shared by the code below, so permission refusals and failed policy requests appear under one log
// label.
constexpr VuviewDFX::VuLogLabel HOST_LABEL = {3, 0xD001E00, "ZazPolicyHost"};
using Security::AccessToken::AccessTokenKit;
using Security::AccessToken::PERMISSION_GRANTED;
}  // namespace

namespace {

// Turns a permission change into Forget for the whole token, whichever permission changed. It
// holds a plain reference, so the TokenVerdicts must outlive the registration.
class ChangeListener : public Security::AccessToken::PermStateChangeCallbackCustomize {
public:
    explicit ChangeListener(TokenVerdicts& verdicts) : verdicts_(verdicts) {}
    void PermStateChangeCallback(Security::AccessToken::PermStateChangeInfo& result) override
    {
        verdicts_.Forget(result.tokenID);
    }

private:
    TokenVerdicts& verdicts_;
};

// Ends caching when the access-token service dies: with no more change reports, a kept grant could
// outlast its revocation.
class ServiceDeath : public IRemoteObject::DeathRecipient {
public:
    explicit ServiceDeath(TokenVerdicts& verdicts) : verdicts_(verdicts) {}
    void OnRemoteDied(const wptr<IRemoteObject>&) override
    {
        VuviewDFX::VuLog::Warn(HOST_LABEL, "access-token service died: permissions are asked every time");
        verdicts_.StopKeeping();
    }

private:
    TokenVerdicts& verdicts_;
};

}  // namespace

// Sets up both notices before any verdict is kept. Keeping verdicts without them would let a
// revoked permission go on being granted from the map.
bool TokenVerdicts::Watch()
{
    sptr<IRemoteObject> service =
        ZazSysManager::GetRemoteObjectOfSystemAbility(Security::AccessToken::ACCESS_TOKEN_SA_ID);
    sptr<IRemoteObject::DeathRecipient> recipient(new ServiceDeath(*this));
    {
        // Held while the host lives: every check reuses this proxy.
        std::lock_guard<std::mutex> lock(mutex_);
        service_ = service;
    }
    // The order of the tests matters: a null service is never called, and the change callback is
    // registered only once the death recipient is accepted. Any failure leaves keeping_ false, so
    // Verify still works but asks the service every time.
    if (service == nullptr || !service->AddDeathRecipient(recipient) ||
        AccessTokenKit::RegisterPermStateChangeCallback(std::make_shared<ChangeListener>(*this)) != 0) {
        VuviewDFX::VuLog::Warn(HOST_LABEL, "no permission change reports: permissions are asked every time");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    recipient_ = recipient;
    keeping_ = true;
    return true;
}

// Answers from the map when it can, otherwise asks the service. Refusals are kept as well as
// grants, so a later grant takes effect because its change report makes Forget drop the old
// refusal.
bool TokenVerdicts::Verify(uint32_t token, const std::string& permission)
{
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (keeping_) {
            auto known = verdicts_.find({token, permission});
            if (known != verdicts_.end()) {
                return known->second;
            }
        }
        // Remembers which state of the map the question belongs to. For example, if this reads 4
        // and Forget moves the counter to 5 during the call, the answer is returned but not
        // stored, and the next check asks again.
        generation = generation_;
    }
    // Asked without holding mutex_, so other checks and an incoming change report need not wait
    // for the service.
    bool granted = AccessTokenKit::VerifyAccessToken(token, permission) == PERMISSION_GRANTED;
    std::lock_guard<std::mutex> lock(mutex_);
    // A change reported while the service was asked may postdate its answer.
    if (keeping_ && generation == generation_) {
        verdicts_[{token, permission}] = granted;
    }
    return granted;
}

// The counter moves even when the token has no entry, because a question about it may be under
// way. It is shared by all tokens, so an unrelated answer in flight may also go unstored, which
// costs just one more call.
void TokenVerdicts::Forget(uint32_t token)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    for (auto it = verdicts_.begin(); it != verdicts_.end();) {
        // erase returns the next valid iterator; advancing an erased one would be undefined
        // behaviour.
        it = it->first.first == token ? verdicts_.erase(it) : std::next(it);
    }
}

// Moves the counter too, so no answer still in flight is stored afterwards. Only a successful
// Watch turns keeping back on.
void TokenVerdicts::StopKeeping()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    keeping_ = false;
    verdicts_.clear();
}

// The plugins must be registered before this runs, since locks are made only for those found here.
// The result of Watch can be ignored: false just means slower checks.
PolicyService::PolicyService(PolicyStore& store, std::map<uint32_t, std::string> libraries)
    : IPCObjectStub(POLICY_HOST_DESCRIPTOR), store_(store), libraries_(std::move(libraries))
{
    for (const auto& plugin : IPluginManager::GetInstance()->GetPluginsInCodeOrder()) {
        locks_.emplace(plugin->GetCode(), std::make_unique<std::shared_mutex>());
    }
    verdicts_.Watch();
}

// at throws for a code without a lock, so callers pass the code of a plugin obtained from the
// plugin manager. The lock is per policy and not per user: two users' changes to the same stored
// policy wait for each other.
std::shared_mutex& PolicyService::PolicyLock(uint32_t code)
{
    return *locks_.at(code);
}

// Policy results travel as the first int32 of the reply, and the return value stays 0 even for a
// refused request. A client must therefore read that word before anything else.
int PolicyService::OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option)
{
    (void)option;
    PolicyRequestHeader header;
    std::string error;
    ErrCode result = ReadPolicyRequestHeader(data, header, error);
    if (result != ERR_OK) {
        VuviewDFX::VuLog::Error(HOST_LABEL, "request %{public}u refused: %{public}s", code, error.c_str());
        reply.WriteInt32(result);
        return 0;
    }
    if (code == POLICY_HOST_LIST) {
        std::vector<PolicyRow> rows;
        for (const auto& plugin : IPluginManager::GetInstance()->GetPluginsInCodeOrder()) {
            auto library = libraries_.find(plugin->GetCode());
            // A plugin missing from libraries_ is still listed, with an empty library name.
            rows.push_back(MakePolicyRow(*plugin, library == libraries_.end() ? "" : library->second));
        }
        reply.WriteInt32(ERR_OK);
        WritePolicyRows(reply, rows);
        return 0;
    }
    if (code == POLICY_HOST_REMOVE_ADMIN) {
        reply.WriteInt32(HandleRemoveAdmin(header));
        return 0;
    }
    // The status must come first in the reply but is known only after the plugin has run, so the
    // plugin writes to a parcel of its own that is appended afterwards.
    MessageParcel pluginReply;
    result = HandlePolicy(code, header, data, pluginReply);
    reply.WriteInt32(result);
    reply.Append(pluginReply);
    return 0;
}

// Decides from the permission the plugin names for this operate type. An empty name never reaches
// the service: it is refused for set and remove, and for get too when the plugin's permission map
// is empty.
bool PolicyService::CallerMay(const IPlugin& plugin, FuncOperateType type)
{
    uint32_t token = IPCSkeleton::GetCallingTokenID();
    IPlugin::PolicyPermission needed = plugin.GetPermission(type);
    if (!needed.permission.empty() && verdicts_.Verify(token, needed.permission)) {
        return true;
    }
    // A record that guards its operations one by one and names nothing for
    // get lets any caller read.
    if (type == FuncOperateType::GET && needed.permission.empty() && !plugin.GetPermissionMap().empty()) {
        return true;
    }
    VuviewDFX::VuLog::Error(HOST_LABEL,
                            "token %{public}u refused operate %{public}d of %{public}s: lacks \"%{public}s\"", token,
                            static_cast<int32_t>(type), plugin.GetPolicyName().c_str(), needed.permission.c_str());
    return false;
}

// Runs the checks shared by get, set and remove, and takes no policy lock itself; the handler it
// calls does that.
ErrCode PolicyService::HandlePolicy(uint32_t funcCode, const PolicyRequestHeader& header, MessageParcel& data,
                                    MessageParcel& pluginReply)
{
    uint32_t operate = FuncCodeUtils::GetOperateField(funcCode);
    // Bits outside the two fields are refused rather than ignored, so two different request codes
    // cannot reach the same operation. The range test keeps undefined operate values away from
    // ConvertOperateType.
    if ((funcCode & ~((FuncCodeUtils::OPERATE_MASK << FuncCodeUtils::OPERATE_SHIFT) |
                      FuncCodeUtils::POLICY_CODE_MASK)) != 0 ||
        operate > static_cast<uint32_t>(FuncOperateType::REMOVE)) {
        VuviewDFX::VuLog::Error(HOST_LABEL, "request code 0x%{public}x is no function code", funcCode);
        return ZAZ_ERR_PARAM;
    }
    uint32_t policyCode = FuncCodeUtils::GetPolicyCode(funcCode);
    std::shared_ptr<IPlugin> plugin = IPluginManager::GetInstance()->GetPluginByCode(policyCode);
    if (plugin == nullptr) {
        VuviewDFX::VuLog::Error(HOST_LABEL, "no policy has code %{public}u", policyCode);
        return ZAZ_ERR_PARAM;
    }
    FuncOperateType type = FuncCodeUtils::ConvertOperateType(operate);
    // A get needs no administrator because HandleGet reads the merged text; set and remove change
    // the text of one administrator.
    if (type != FuncOperateType::GET && header.adminName.empty()) {
        VuviewDFX::VuLog::Error(HOST_LABEL, "operate %{public}u of %{public}u names no administrator", operate,
                                policyCode);
        return ZAZ_ERR_PARAM;
    }
    if (!CallerMay(*plugin, type)) {
        return ZAZ_ERR_PERMISSION_DENIED;
    }
    // Load puts nothing from a damaged file into the policy manager. A commit would rebuild the
    // file from the manager and overwrite the texts that were kept for repair. The permission
    // check comes first, so a caller without permission gets that error either way.
    if (store_.IsDamaged(header.userId, policyCode)) {
        VuviewDFX::VuLog::Error(HOST_LABEL, "policy %{public}u of user %{public}d: stored texts unreadable",
                                policyCode, header.userId);
        return ZAZ_ERR_DATA;
    }
    if (type == FuncOperateType::GET) {
        return HandleGet(plugin, header, data, pluginReply);
    }
    return HandleSetOrRemove(plugin, funcCode, header, data, pluginReply);
}

// Lets the plugin work on the administrator's text, merges the result with the other
// administrators' texts, stores both, and then tells the plugin. An error at any step returns
// before the later ones.
ErrCode PolicyService::HandleSetOrRemove(const std::shared_ptr<IPlugin>& plugin, uint32_t funcCode,
                                         const PolicyRequestHeader& header, MessageParcel& data,
                                         MessageParcel& pluginReply)
{
    // Stored texts change only under the exclusive lock; a policy without
    // texts keeps no state here, so its requests may run side by side.
    std::shared_mutex& policyLock = PolicyLock(plugin->GetCode());
    // Both locks start unlocked and exactly one is taken below. Whichever it is stays held until
    // return, so it also covers OnHandlePolicyDone.
    std::unique_lock<std::shared_mutex> exclusive(policyLock, std::defer_lock);
    std::shared_lock<std::shared_mutex> shared(policyLock, std::defer_lock);
    if (plugin->NeedSavePolicy()) {
        exclusive.lock();
    } else {
        shared.lock();
    }
    IPolicyManager::UserScope scope(header.userId);
    IPolicyManager* manager = IPolicyManager::GetInstance();
    const std::string name = plugin->GetPolicyName();
    // The plugin receives the stored text, and what text holds after the call is what gets merged
    // and saved.
    std::string text = manager->GetAdminPolicy(header.userId, name, header.adminName);
    bool changed = false;
    ErrCode result = plugin->OnHandlePolicy(funcCode, data, pluginReply, text, changed, header.userId);
    if (result != ERR_OK) {
        return result;
    }
    // Copied before Commit, which replaces the manager's merged text; the comparison after it
    // would otherwise always find them equal.
    const std::string oldMerged = manager->GetMergedPolicy(header.userId, name);
    std::string merged = text;
    result = plugin->MergePolicyData(header.adminName, merged);
    if (result != ERR_OK) {
        VuviewDFX::VuLog::Error(HOST_LABEL, "%{public}s: merge failed (%{public}d); nothing stored", name.c_str(),
                                result);
        return result;
    }
    // Either difference is enough to write. If one administrator sets true where another already
    // holds true, a merge by BoolSerializer stays true, yet a text reported as changed is still
    // saved, and OnHandlePolicyDone is told the merged text did not change.
    if (plugin->NeedSavePolicy() && (changed || merged != oldMerged) &&
        !store_.Commit(header.userId, plugin->GetCode(), name, header.adminName, text, merged)) {
        return ZAZ_ERR_SYSTEM;
    }
    plugin->OnHandlePolicyDone(funcCode, header.adminName, merged != oldMerged, header.userId);
    return ERR_OK;
}

// The shared lock lets gets run side by side but makes them wait for a set that stores texts, so
// the merged text is not read halfway through a commit.
ErrCode PolicyService::HandleGet(const std::shared_ptr<IPlugin>& plugin, const PolicyRequestHeader& header,
                                 MessageParcel& data, MessageParcel& pluginReply)
{
    std::shared_lock<std::shared_mutex> lock(PolicyLock(plugin->GetCode()));
    IPolicyManager::UserScope scope(header.userId);
    std::string merged = IPolicyManager::GetInstance()->GetMergedPolicy(header.userId, plugin->GetPolicyName());
    return plugin->OnGetPolicy(merged, data, pluginReply, header.userId);
}

// Works in two passes: it first collects the policies in which the administrator has a text and
// checks permission for all of them, then removes them one at a time under each policy's exclusive
// lock.
ErrCode PolicyService::HandleRemoveAdmin(const PolicyRequestHeader& header)
{
    if (header.adminName.empty()) {
        VuviewDFX::VuLog::Error(HOST_LABEL, "administrator removal names no administrator");
        return ZAZ_ERR_PARAM;
    }
    IPolicyManager* manager = IPolicyManager::GetInstance();
    std::vector<std::shared_ptr<IPlugin>> held;
    for (const auto& plugin : IPluginManager::GetInstance()->GetPluginsInCodeOrder()) {
        if (!manager->GetAdminPolicy(header.userId, plugin->GetPolicyName(), header.adminName).empty()) {
            held.push_back(plugin);
        }
    }
    // Every policy the administrator holds must be removable by the caller
    // before any of them is touched.
    for (const auto& plugin : held) {
        if (!CallerMay(*plugin, FuncOperateType::REMOVE)) {
            return ZAZ_ERR_PERMISSION_DENIED;
        }
    }
    // One failing policy does not stop the rest. If the second of three fails with ZAZ_ERR_SYSTEM,
    // the first and third are still removed and ZAZ_ERR_SYSTEM is returned; a later error would
    // not replace it.
    ErrCode firstFailure = ERR_OK;
    IPolicyManager::UserScope scope(header.userId);
    for (const auto& plugin : held) {
        std::unique_lock<std::shared_mutex> lock(PolicyLock(plugin->GetCode()));
        const std::string name = plugin->GetPolicyName();
        // Read again because the list was built without locks; another request may have removed
        // the text since then, and there is nothing left to do.
        std::string text = manager->GetAdminPolicy(header.userId, name, header.adminName);
        if (text.empty()) {
            continue;
        }
        if (store_.IsDamaged(header.userId, plugin->GetCode())) {
            firstFailure = firstFailure == ERR_OK ? ZAZ_ERR_DATA : firstFailure;
            continue;
        }
        ErrCode result = plugin->OnAdminRemove(header.adminName, text, header.userId);
        // Starts empty, where a set starts from the administrator's text, so the merge gets no
        // contribution from the one leaving.
        std::string merged;
        if (result == ERR_OK) {
            result = plugin->MergePolicyData(header.adminName, merged);
        }
        // The empty administrator text makes Commit drop the entry, and the file goes too once no
        // administrator and no merged text remain.
        if (result == ERR_OK && !store_.Commit(header.userId, plugin->GetCode(), name, header.adminName, "", merged)) {
            result = ZAZ_ERR_SYSTEM;
        }
        if (result != ERR_OK) {
            VuviewDFX::VuLog::Error(HOST_LABEL, "removing %{public}s from %{public}s failed: %{public}d",
                                    header.adminName.c_str(), name.c_str(), result);
            firstFailure = firstFailure == ERR_OK ? result : firstFailure;
            continue;
        }
        plugin->OnAdminRemoveDone(header.adminName, text, header.userId);
    }
    return firstFailure;
}

}  // namespace ZAZ
}  // namespace MIVO
