// Policy 1015 "disallow_running_bundles": applications that may not run.
// Every entry set or removed becomes a running-control rule at the bundle
// manager's app-control service.
#ifndef MIVO_DEVICE_POLICY_DISALLOWED_RUNNING_BUNDLES_PLUGIN_H
#define MIVO_DEVICE_POLICY_DISALLOWED_RUNNING_BUNDLES_PLUGIN_H

#include <string>
#include <vector>

#include "bundle_mgr_interface.h"
#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class DisallowedRunningBundlesPlugin
    : public PluginSingleton<DisallowedRunningBundlesPlugin, std::vector<std::string>> {
public:
    static constexpr uint32_t CODE = 1015;
    // At most this many entries in one administrator's list.
    static constexpr size_t MAX_LIST_SIZE = 200;

    void InitPlugin(
        std::shared_ptr<IPluginTemplate<DisallowedRunningBundlesPlugin, std::vector<std::string>>> ptr) override;
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                        int32_t userId) override;
    ErrCode OnSetPolicy(std::vector<std::string>& data, std::vector<std::string>& currentData, int32_t userId);
    // Rules that another administrator's list still holds stay in force.
    ErrCode OnRemovePolicy(std::vector<std::string>& data, std::vector<std::string>& currentData, int32_t userId);
    void OnAdminRemoveDone(const std::string& adminName, std::vector<std::string>& data, int32_t userId);

    // Fetched anew for every request; null when it cannot be had.
    sptr<Ravelkit::IAppControlMgr> GetAppControlProxy();
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
