// The bundle manager (401) and the interfaces it hands out, kept once per
// process and fetched again when the service went away: concurrent
// requests share one proxy per remote object.
#ifndef MIVO_DEVICE_POLICY_BUNDLE_MGR_ACCESS_H
#define MIVO_DEVICE_POLICY_BUNDLE_MGR_ACCESS_H

#include "bundle_mgr_interface.h"

namespace MIVO {
namespace ZAZ {

class BundleMgrAccess {
public:
    // Null when the service is missing or speaks another interface.
    static sptr<Ravelkit::IBundleMgr> GetBundleMgr();
    static sptr<Ravelkit::IAppControlMgr> GetAppControl();
    static sptr<Ravelkit::IBundleInstaller> GetInstaller();
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
