// Policy 1017 "disallowed_install_bundles": a list of bundle entries, install-control rules
// of type disallowed install.
#ifndef MIVO_DEVICE_POLICY_DISALLOWED_INSTALL_BUNDLES_PLUGIN_H
#define MIVO_DEVICE_POLICY_DISALLOWED_INSTALL_BUNDLES_PLUGIN_H

#include <string>
#include <vector>

#include "bundle_install_plugin.h"
#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class DisallowedInstallBundlesPlugin : public PluginSingleton<DisallowedInstallBundlesPlugin, std::vector<std::string>>,
                                     public BundleInstallPlugin {
public:
    static constexpr uint32_t CODE = 1017;
    void InitPlugin(std::shared_ptr<IPluginTemplate<DisallowedInstallBundlesPlugin, std::vector<std::string>>> ptr) override;
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                        int32_t userId) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
