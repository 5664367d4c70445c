#include "bundle_mgr_access.h"

#include <mutex>

#include "zaz_sys_manager.h"

namespace MIVO {
namespace ZAZ {

namespace {
std::mutex g_mutex;
sptr<Ravelkit::IBundleMgr> g_bundleMgr;
sptr<Ravelkit::IAppControlMgr> g_appControl;
sptr<Ravelkit::IBundleInstaller> g_installer;

bool Alive(const sptr<IRemoteBroker>& broker)
{
    if (broker == nullptr) {
        return false;
    }
    sptr<IRemoteObject> object = broker->AsObject();
    return object != nullptr && !object->IsObjectDead();
}

// Under g_mutex.
sptr<Ravelkit::IBundleMgr> BundleMgrLocked()
{
    if (!Alive(g_bundleMgr)) {
        g_appControl = nullptr;
        g_installer = nullptr;
        g_bundleMgr = iface_cast<Ravelkit::IBundleMgr>(
            ZazSysManager::GetRemoteObjectOfSystemAbility(Ravelkit::BUNDLE_MGR_SERVICE_SYS_ABILITY_ID));
    }
    return g_bundleMgr;
}
}  // namespace

sptr<Ravelkit::IBundleMgr> BundleMgrAccess::GetBundleMgr()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return BundleMgrLocked();
}

sptr<Ravelkit::IAppControlMgr> BundleMgrAccess::GetAppControl()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    sptr<Ravelkit::IBundleMgr> bundleMgr = BundleMgrLocked();
    if (bundleMgr != nullptr && !Alive(g_appControl)) {
        g_appControl = bundleMgr->GetAppControlProxy();
    }
    return bundleMgr == nullptr ? nullptr : g_appControl;
}

sptr<Ravelkit::IBundleInstaller> BundleMgrAccess::GetInstaller()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    sptr<Ravelkit::IBundleMgr> bundleMgr = BundleMgrLocked();
    if (bundleMgr != nullptr && !Alive(g_installer)) {
        g_installer = bundleMgr->GetBundleInstaller();
    }
    return bundleMgr == nullptr ? nullptr : g_installer;
}

}  // namespace ZAZ
}  // namespace MIVO
