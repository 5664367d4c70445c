// Policy 1011 "allowed_install_bundles": a list of bundle entries, install-control rules
// of type allowed install.
#ifndef MIVO_DEVICE_POLICY_ALLOWED_INSTALL_BUNDLES_PLUGIN_H
#define MIVO_DEVICE_POLICY_ALLOWED_INSTALL_BUNDLES_PLUGIN_H

#include <string>
#include <vector>

#include "bundle_install_plugin.h"
#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class AllowedInstallBundlesPlugin : public PluginSingleton<AllowedInstallBundlesPlugin, std::vector<std::string>>,
                                     public BundleInstallPlugin {
public:
    static constexpr uint32_t CODE = 1011;
    void InitPlugin(std::shared_ptr<IPluginTemplate<AllowedInstallBundlesPlugin, std::vector<std::string>>> ptr) override;
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                        int32_t userId) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
