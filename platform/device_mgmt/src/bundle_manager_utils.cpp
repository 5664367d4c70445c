#include "bundle_manager_utils.h"

#include "bundle_mgr_interface.h"
#include "ipc_skeleton.h"
#include "iservice_registry.h"
#include "vulog/log.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD001E00, "ZAZ"};
// Users own uid ranges of this size.
constexpr int32_t UID_RANGE = 200000;
}  // namespace

ErrCode BundleManagerUtils::GetAppIdByCallingUid(std::string& appId)
{
    int32_t uid = IPCSkeleton::GetCallingUid();
    sptr<ISystemAbilityManager> samgr = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    sptr<IRemoteObject> remote =
        samgr == nullptr ? nullptr : samgr->GetSystemAbility(Ravelkit::BUNDLE_MGR_SERVICE_SYS_ABILITY_ID);
    if (remote == nullptr) {
        VuviewDFX::VuLog::Error(LABEL, "BundleManagerUtils bundle manager unavailable");
        return ZAZ_ERR_SYSTEM;
    }
    sptr<Ravelkit::BundleMgrProxy> proxy = new Ravelkit::BundleMgrProxy(remote);
    std::string bundleName;
    Ravelkit::BundleInfo info;
    if (!proxy->GetBundleNameForUid(uid, bundleName) ||
        !proxy->GetBundleInfo(bundleName, 0, info, uid / UID_RANGE) || info.appId.empty()) {
        VuviewDFX::VuLog::Error(LABEL, "BundleManagerUtils no app id for uid %{public}d", uid);
        return ZAZ_ERR_SYSTEM;
    }
    appId = info.appId;
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO
