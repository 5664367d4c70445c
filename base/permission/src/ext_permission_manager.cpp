#include "ext_permission_manager.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "accesstoken_kit.h"
#include "bounds_checked.h"
#include "ipc_skeleton.h"
#include "iservice_registry.h"
#include "os_account_manager.h"
#include "vulog/log.h"

namespace MIVO {
namespace ExternalDeviceManager {
namespace {

using VuviewDFX::VuLog;
using VuviewDFX::VuLogLabel;

constexpr VuLogLabel DEV_MGR_LABEL = {3, 0xD002552, "ZazDevMgr"};
constexpr VuLogLabel PKG_MGR_LABEL = {3, 0xD002553, "ZazPkgMgr"};
constexpr uint32_t MAX_UNCHECKED_API_VERSION = 10;
constexpr int32_t NEED_NO_ANSWER = 0;
constexpr int32_t NEED_CHECK = 1;
constexpr int32_t NEED_NO_CHECK = 2;
constexpr int32_t ACCOUNT_QUERY_FAILED = -1;
constexpr int32_t NO_ACTIVE_ACCOUNT = -3;
constexpr size_t MAX_TOKEN_DIGITS = 10;
constexpr size_t KEY_BUFFER_SIZE = 128;

// Lets iface_cast make a BundleMgrProxy; registered at load, removed at unload.
BrokerDelegator<Ravelkit::BundleMgrProxy> g_bundleMgrDelegator;

}  // namespace

class ExtPermissionManager::BundleMgrDeathRecipient : public IRemoteObject::DeathRecipient {
public:
    explicit BundleMgrDeathRecipient(ExtPermissionManager* owner) : owner_(owner) {}
    void OnRemoteDied(const wptr<IRemoteObject>& object) override { owner_->OnBundleMgrDied(object); }

private:
    ExtPermissionManager* owner_;
};

class ExtPermissionManager::AccessTokenDeathRecipient : public IRemoteObject::DeathRecipient {
public:
    explicit AccessTokenDeathRecipient(ExtPermissionManager* owner) : owner_(owner) {}
    void OnRemoteDied(const wptr<IRemoteObject>&) override { owner_->OnAccessTokenDied(); }

private:
    ExtPermissionManager* owner_;
};

class ExtPermissionManager::PermissionChangeWatcher
    : public Security::AccessToken::PermStateChangeCallbackCustomize {
public:
    explicit PermissionChangeWatcher(ExtPermissionManager* owner) : owner_(owner) {}
    void PermStateChangeCallback(Security::AccessToken::PermStateChangeInfo& result) override
    {
        owner_->DropVerdicts(result.tokenID);
    }

private:
    ExtPermissionManager* owner_;
};

ExtPermissionManager::ExtPermissionManager()
    : bundleMgrDeath_(new BundleMgrDeathRecipient(this)), accessTokenDeath_(new AccessTokenDeathRecipient(this))
{
}

ExtPermissionManager::~ExtPermissionManager() = default;

ExtPermissionManager& ExtPermissionManager::GetInstance()
{
    // Never destroyed: IPC threads may still call in during exit.
    static ExtPermissionManager* instance = new ExtPermissionManager();
    return *instance;
}

void ExtPermissionManager::WatchPermissionChanges()
{
    if (watching_.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard<std::mutex> lock(watchMutex_);
    if (watching_.load(std::memory_order_relaxed)) {
        return;
    }
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    sptr<IRemoteObject> service =
        registry == nullptr ? nullptr : registry->GetSystemAbility(Security::AccessToken::ACCESS_TOKEN_SA_ID);
    // Watched before registering: a death in between is seen, and the
    // next miss registers again.
    if (service == nullptr || (service->IsProxyObject() && !service->AddDeathRecipient(accessTokenDeath_))) {
        return;
    }
    auto watcher = std::make_shared<PermissionChangeWatcher>(this);
    if (Security::AccessToken::AccessTokenKit::RegisterPermStateChangeCallback(watcher) == 0) {
        accessToken_ = service;
        watching_.store(true, std::memory_order_release);
    } else {
        service->RemoveDeathRecipient(accessTokenDeath_);
    }
}

void ExtPermissionManager::OnAccessTokenDied()
{
    // Released outside the lock: the last reference may run the proxy's teardown.
    sptr<IRemoteObject> dead;
    {
        std::lock_guard<std::mutex> lock(watchMutex_);
        watching_.store(false, std::memory_order_release);
        dead = std::move(accessToken_);
    }
    // Changes made while no callback of ours is registered are never told.
    std::lock_guard<std::mutex> lock(rightsMutex_);
    ++rightsGeneration_;
    rightsMap.clear();
}

void ExtPermissionManager::DropVerdicts(uint32_t token)
{
    std::string prefix = std::to_string(token) + "#";
    std::lock_guard<std::mutex> lock(rightsMutex_);
    ++rightsGeneration_;
    auto it = rightsMap.lower_bound(prefix);
    while (it != rightsMap.end() && it->first.compare(0, prefix.size(), prefix) == 0) {
        it = rightsMap.erase(it);
    }
}

bool ExtPermissionManager::HasPermission(const std::string& permission)
{
    uint32_t token = IPCSkeleton::GetCallingTokenID();
    // Built on the stack, so a cache hit allocates nothing; only a very
    // long permission name needs the heap.
    char buffer[KEY_BUFFER_SIZE];
    std::string longKey;
    std::string_view key;
    auto written = std::to_chars(buffer, buffer + MAX_TOKEN_DIGITS, token);
    size_t prefix = static_cast<size_t>(written.ptr - buffer);
    if (prefix + 1 + permission.size() <= sizeof(buffer)) {
        buffer[prefix] = '#';
        (void)memcpy_s(buffer + prefix + 1, sizeof(buffer) - prefix - 1, permission.data(), permission.size());
        key = std::string_view(buffer, prefix + 1 + permission.size());
    } else {
        longKey.assign(buffer, prefix);
        longKey += '#';
        longKey += permission;
        key = longKey;
    }
    uint64_t generation = 0;
    bool cached = false;
    bool isPass = false;
    {
        std::lock_guard<std::mutex> lock(rightsMutex_);
        auto found = rightsMap.find(key);
        if (found != rightsMap.end()) {
            cached = true;
            isPass = found->second;
        }
        generation = rightsGeneration_;
    }
    if (cached) {
        VuLog::Info(DEV_MGR_LABEL, "[%{public}s]find right from rightsMap isPass: %{public}d", "HasPermission",
                    isPass ? 1 : 0);
        return isPass;
    }
    // Watch before asking, so a change after the answer drops it.
    WatchPermissionChanges();
    int32_t need = NeedCheckPermission();
    bool verdict = false;
    if (need == NEED_CHECK) {
        verdict = Security::AccessToken::AccessTokenKit::VerifyAccessToken(token, permission) ==
                  Security::AccessToken::PERMISSION_GRANTED;
    } else {
        verdict = need != NEED_NO_ANSWER;
    }
    // A lookup that got no answer (bundle manager not up, failed query) is
    // not a verdict about the caller: ask again next time.
    if (need != NEED_NO_ANSWER) {
        std::lock_guard<std::mutex> lock(rightsMutex_);
        if (generation == rightsGeneration_) {
            rightsMap.insert_or_assign(std::string(key), verdict);
        }
    }
    return verdict;
}

int32_t ExtPermissionManager::NeedCheckPermission()
{
    sptr<Ravelkit::IBundleMgr> proxy = GetBundleMgrProxy();
    if (proxy == nullptr) {
        VuLog::Error(DEV_MGR_LABEL, "[%{public}s]Can not get iBundleMgr", "NeedCheckPermission");
        return NEED_NO_ANSWER;
    }
    int uid = IPCSkeleton::GetCallingUid();
    std::string bundleName;
    if (!proxy->GetBundleNameForUid(uid, bundleName)) {
        VuLog::Error(DEV_MGR_LABEL, "[%{public}s]GetBundleNameForUid err", "NeedCheckPermission");
        DropBundleMgr(proxy);
        return NEED_NO_ANSWER;
    }
    VuLog::Debug(DEV_MGR_LABEL, "[%{public}s]GetBundleNameForUid bundleName:%{public}s", "NeedCheckPermission",
                 bundleName.c_str());
    int32_t userId = GetCurrentActiveUserId();
    Ravelkit::BundleInfo bundleInfo;
    if (!proxy->GetBundleInfo(bundleName, 0, bundleInfo, userId)) {
        VuLog::Error(DEV_MGR_LABEL, "[%{public}s]GetBundleInfo err", "NeedCheckPermission");
        DropBundleMgr(proxy);
        return NEED_NO_ANSWER;
    }
    VuLog::Debug(DEV_MGR_LABEL, "[%{public}s]GetBundleInfo bundleInfo targetVersion:%{public}d",
                 "NeedCheckPermission", static_cast<int>(bundleInfo.targetVersion));
    return bundleInfo.targetVersion <= MAX_UNCHECKED_API_VERSION ? NEED_NO_CHECK : NEED_CHECK;
}

sptr<Ravelkit::IBundleMgr> ExtPermissionManager::GetBundleMgrProxy()
{
    // The proxy is read under the lock: an sptr cannot be published
    // atomically, and obtaining it is rare once it is cached.
    std::lock_guard<std::mutex> lock(bundleMgrMutex_);
    if (bundleMgr_ != nullptr) {
        return bundleMgr_;
    }
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    if (registry == nullptr) {
        VuLog::Error(PKG_MGR_LABEL, "[%{public}s]GetBundleMgr GetSystemAbilityManager is null", "GetBundleMgrProxy");
        return nullptr;
    }
    sptr<IRemoteObject> remote = registry->GetSystemAbility(Ravelkit::BUNDLE_MGR_SERVICE_SYS_ABILITY_ID);
    if (remote == nullptr) {
        VuLog::Error(PKG_MGR_LABEL, "[%{public}s]GetBundleMgr GetSystemAbility is null", "GetBundleMgrProxy");
        return nullptr;
    }
    bundleMgr_ = iface_cast<Ravelkit::IBundleMgr>(remote);
    if (bundleMgr_ == nullptr) {
        VuLog::Error(PKG_MGR_LABEL, "[%{public}s]GetBundleMgr iface_cast get null", "GetBundleMgrProxy");
    } else if (remote->IsProxyObject()) {
        remote->AddDeathRecipient(bundleMgrDeath_);
    }
    return bundleMgr_;
}

void ExtPermissionManager::OnBundleMgrDied(const wptr<IRemoteObject>& object)
{
    sptr<IRemoteObject> died = object.promote();
    std::lock_guard<std::mutex> lock(bundleMgrMutex_);
    if (bundleMgr_ != nullptr && (died == nullptr || bundleMgr_->AsObject() == died)) {
        bundleMgr_ = nullptr;
    }
}

void ExtPermissionManager::DropBundleMgr(const sptr<Ravelkit::IBundleMgr>& proxy)
{
    sptr<IRemoteObject> remote = proxy->AsObject();
    if (remote == nullptr || !remote->IsObjectDead()) {
        return;
    }
    std::lock_guard<std::mutex> lock(bundleMgrMutex_);
    if (bundleMgr_ == proxy) {
        bundleMgr_ = nullptr;
    }
}

int32_t ExtPermissionManager::GetCurrentActiveUserId()
{
    std::vector<int32_t> activeIds;
    int32_t ret = AccountSA::OsAccountManager::QueryActiveOsAccountIds(activeIds);
    if (ret != 0) {
        VuLog::Error(PKG_MGR_LABEL, "[%{public}s]QueryActiveOsAccountIds failed ret:%{public}d",
                     "GetCurrentActiveUserId", ret);
        return ACCOUNT_QUERY_FAILED;
    }
    if (activeIds.empty()) {
        VuLog::Error(PKG_MGR_LABEL, "[%{public}s]QueryActiveOsAccountIds activeIds empty", "GetCurrentActiveUserId");
        return NO_ACTIVE_ACCOUNT;
    }
    return activeIds[0];
}

}  // namespace ExternalDeviceManager
}  // namespace MIVO
