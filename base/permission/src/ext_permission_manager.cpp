#include "ext_permission_manager.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "accesstoken_kit.h"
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
constexpr int LOG_LEVEL_INFO = 4;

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
    PublishVerdicts(std::make_shared<const Verdicts>());
}

void ExtPermissionManager::DropVerdicts(uint32_t token)
{
    std::lock_guard<std::mutex> lock(rightsMutex_);
    ++rightsGeneration_;
    if (verdicts_ == nullptr) {
        return;
    }
    auto kept = std::make_shared<Verdicts>();
    for (const Verdict& verdict : *verdicts_) {
        if (verdict.token != token) {
            kept->push_back(verdict);
        }
    }
    PublishVerdicts(std::move(kept));
}

// Called with rightsMutex_ held.
void ExtPermissionManager::PublishVerdicts(std::shared_ptr<const Verdicts> verdicts)
{
    verdicts_ = std::move(verdicts);
    verdictsVersion_.fetch_add(1, std::memory_order_release);
}

const ExtPermissionManager::Verdicts* ExtPermissionManager::ThreadVerdicts()
{
    struct ThreadView {
        const ExtPermissionManager* owner = nullptr;
        uint64_t version = 0;
        std::shared_ptr<const Verdicts> verdicts;
    };
    // Initial-exec: a hit reads it without a call into the loader. The
    // view is small enough for the room the loader keeps for such data.
    static thread_local ThreadView view __attribute__((tls_model("initial-exec")));
    uint64_t version = verdictsVersion_.load(std::memory_order_acquire);
    if (view.owner != this || view.version != version) {
        std::lock_guard<std::mutex> lock(rightsMutex_);
        view.owner = this;
        view.version = verdictsVersion_.load(std::memory_order_relaxed);
        view.verdicts = verdicts_;
    }
    return view.verdicts.get();
}

namespace {

// Orders verdicts by token, then permission length, then its bytes: most
// steps of a search and every miss on length skip the byte compare.
template <typename V>
int CompareVerdict(const V& verdict, uint32_t token, std::string_view permission)
{
    if (verdict.token != token) {
        return verdict.token < token ? -1 : 1;
    }
    if (verdict.permission.size() != permission.size()) {
        return verdict.permission.size() < permission.size() ? -1 : 1;
    }
    return memcmp(verdict.permission.data(), permission.data(), permission.size());
}

// The first verdict not ordered before the key, and whether it is the key.
template <typename List>
auto FindVerdict(List& verdicts, uint32_t token, std::string_view permission, bool* exact)
{
    auto first = verdicts.begin();
    auto count = verdicts.size();
    *exact = false;
    while (count > 0) {
        auto half = count / 2;
        auto middle = first + half;
        int order = CompareVerdict(*middle, token, permission);
        if (order == 0) {
            *exact = true;
            return middle;
        }
        if (order < 0) {
            first = middle + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

}  // namespace

bool ExtPermissionManager::HasPermission(const std::string& permission)
{
    uint32_t token = IPCSkeleton::GetCallingTokenID();
    uint64_t generation = 0;
    bool cached = false;
    bool isPass = false;
    {
        const Verdicts* verdicts = ThreadVerdicts();
        if (verdicts != nullptr) {
            auto found = FindVerdict(*verdicts, token, permission, &cached);
            isPass = cached && found->pass;
        }
    }
    if (cached) {
        if (VuLogIsLoggable(DEV_MGR_LABEL.domain, DEV_MGR_LABEL.tag, LOG_LEVEL_INFO)) {
            VuLog::Info(DEV_MGR_LABEL, "[%{public}s]find right from rightsMap isPass: %{public}d", "HasPermission",
                        isPass ? 1 : 0);
        }
        return isPass;
    }
    {
        std::lock_guard<std::mutex> lock(rightsMutex_);
        generation = rightsGeneration_;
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
            auto next = verdicts_ == nullptr ? std::make_shared<Verdicts>() : std::make_shared<Verdicts>(*verdicts_);
            bool exact = false;
            auto at = FindVerdict(*next, token, permission, &exact);
            if (exact) {
                at->pass = verdict;
            } else {
                next->insert(at, Verdict{token, permission, verdict});
            }
            PublishVerdicts(std::move(next));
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
