// The work of the three install-control list policies: each change of an
// administrator's list becomes install-control rules of the policy's rule
// type at the app-control service.
#ifndef MIVO_DEVICE_POLICY_BUNDLE_INSTALL_PLUGIN_H
#define MIVO_DEVICE_POLICY_BUNDLE_INSTALL_PLUGIN_H

#include <cstdint>
#include <string>
#include <vector>

#include "bundle_mgr_interface.h"
#include "message_parcel.h"
#include "zaz_errors.h"

namespace MIVO {
namespace ZAZ {

class BundleInstallPlugin {
public:
    // At most this many entries in one administrator's list.
    static constexpr size_t MAX_LIST_SIZE = 200;

    void SetAppInstallControlRuleType(Ravelkit::AppInstallControlRuleType type);
    ErrCode OnSetPolicy(std::vector<std::string>& data, std::vector<std::string>& currentData, int32_t userId);
    ErrCode OnRemovePolicy(std::vector<std::string>& data, std::vector<std::string>& currentData, int32_t userId);
    void OnAdminRemoveDone(const std::string& adminName, std::vector<std::string>& data, int32_t userId);
    ErrCode GetBundlePolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId);
    sptr<Ravelkit::IAppControlMgr> GetAppControlProxy();

private:
    // The entries of data that no administrator's stored list holds, leaving
    // out the list of skipAdmin and, once, the entries of ownList.
    std::vector<std::string> UnheldEntries(const std::vector<std::string>& data, const std::string& skipAdmin,
                                           const std::vector<std::string>& ownList);

    Ravelkit::AppInstallControlRuleType type_ = Ravelkit::AppInstallControlRuleType::UNSPECIFIED;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
