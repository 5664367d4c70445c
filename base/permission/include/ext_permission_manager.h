// Permission check of driver-extension services: whether the caller of the
// IPC request being served may use a permission. Applications that target
// API version 10 or lower pass without a check; newer ones are checked with
// the access-token service. Verdicts are cached per calling token and
// permission until the access-token service reports a change for the token,
// or dies (its successor has no callback of ours until the next miss).
#ifndef MIVO_BASE_EXT_PERMISSION_MANAGER_H
#define MIVO_BASE_EXT_PERMISSION_MANAGER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bundle_mgr_interface.h"
#include "iremote_object.h"

namespace MIVO {
namespace ExternalDeviceManager {

class ExtPermissionManager {
public:
    // The process-wide instance, made on first use and never destroyed.
    static ExtPermissionManager& GetInstance();
    ~ExtPermissionManager();
    ExtPermissionManager(const ExtPermissionManager&) = delete;
    ExtPermissionManager& operator=(const ExtPermissionManager&) = delete;

    // The verdict for the current IPC caller. A failed lookup refuses but
    // is not cached.
    bool HasPermission(const std::string& permission);
    // 0 no answer, 1 the caller must be checked, 2 no check (target API
    // version 10 or lower).
    int32_t NeedCheckPermission();
    // The cached or newly obtained proxy, or null. Dropped when the bundle
    // manager dies, so the next call obtains it again.
    sptr<Ravelkit::IBundleMgr> GetBundleMgrProxy();
    // The first active OS account; -1 when the query fails, -3 when there
    // is none.
    static int32_t GetCurrentActiveUserId();

private:
    ExtPermissionManager();
    void OnBundleMgrDied(const wptr<IRemoteObject>& object);
    void DropBundleMgr(const sptr<Ravelkit::IBundleMgr>& proxy);
    void DropVerdicts(uint32_t token);
    void WatchPermissionChanges();
    void OnAccessTokenDied();

    class BundleMgrDeathRecipient;
    class AccessTokenDeathRecipient;
    class PermissionChangeWatcher;

    sptr<Ravelkit::IBundleMgr> bundleMgr_;
    std::mutex bundleMgrMutex_;
    // Verdicts, sorted by token then permission. Published whole and never
    // changed after: a reader holds the snapshot it looks in, so a hit
    // takes no lock; writers copy, change and publish under rightsMutex_.
    struct Verdict {
        uint32_t token;
        std::string permission;
        bool pass;
    };
    using Verdicts = std::vector<Verdict>;
    // The snapshot the calling thread looks in (held by the thread until
    // its next call), taken again when the version moved; null when none.
    const Verdicts* ThreadVerdicts();
    void PublishVerdicts(std::shared_ptr<const Verdicts> verdicts);
    std::shared_ptr<const Verdicts> verdicts_;
    std::atomic<uint64_t> verdictsVersion_{0};
    std::mutex rightsMutex_;
    // Bumped by every drop, so a verdict computed across a drop is not stored.
    uint64_t rightsGeneration_ = 0;
    sptr<IRemoteObject::DeathRecipient> bundleMgrDeath_;
    sptr<IRemoteObject::DeathRecipient> accessTokenDeath_;
    // Held while watching: its death tells that our callback is gone.
    sptr<IRemoteObject> accessToken_;
    std::mutex watchMutex_;
    std::atomic<bool> watching_{false};
};

}  // namespace ExternalDeviceManager
}  // namespace MIVO

#endif
