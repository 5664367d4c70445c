// Policy 1019 "disallowed_uninstall_bundles": a list of bundle entries, install-control rules
// of type disallowed uninstall.
#ifndef MIVO_DEVICE_POLICY_DISALLOWED_UNINSTALL_BUNDLES_PLUGIN_H
#define MIVO_DEVICE_POLICY_DISALLOWED_UNINSTALL_BUNDLES_PLUGIN_H

#include <string>
#include <vector>

#include "bundle_install_plugin.h"
#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class DisallowedUninstallBundlesPlugin : public PluginSingleton<DisallowedUninstallBundlesPlugin, std::vector<std::string>>,
                                     public BundleInstallPlugin {
public:
    static constexpr uint32_t CODE = 1019;
    void InitPlugin(std::shared_ptr<IPluginTemplate<DisallowedUninstallBundlesPlugin, std::vector<std::string>>> ptr) override;
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                        int32_t userId) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
