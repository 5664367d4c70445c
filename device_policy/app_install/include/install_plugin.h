// Policy 1028 "install": a get stages a package file and hands back its
// descriptor; a set installs staged packages through the bundle installer.
#ifndef MIVO_DEVICE_POLICY_INSTALL_PLUGIN_H
#define MIVO_DEVICE_POLICY_INSTALL_PLUGIN_H

#include <string>
#include <vector>

#include "bundle_mgr_interface.h"
#include "install_param_serializer.h"
#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

// Result of a refused package path or name.
constexpr ErrCode ZAZ_ERR_INSTALL_PATH = 9201002;

class InstallPlugin : public PluginSingleton<InstallPlugin, InstallParam> {
public:
    static constexpr uint32_t CODE = 1028;
    // Longest staged path accepted.
    static constexpr size_t MAX_PATH_LENGTH = 4096;
    // Staged files untouched for longer are removed by the next staging.
    static constexpr int64_t ABANDONED_AGE_SECONDS = 24 * 3600;

    void InitPlugin(std::shared_ptr<IPluginTemplate<InstallPlugin, InstallParam>> ptr) override;
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                        int32_t userId) override;
    ErrCode OnSetPolicy(InstallParam& param, MessageParcel& reply);
    // Fills installParam and realPaths; 9201002 with the reply written when
    // a path does not resolve inside the staging directory.
    ErrCode InstallParamInit(InstallParam& param, MessageParcel& reply, Ravelkit::InstallParam& installParam,
                             std::vector<std::string>& realPaths);
    bool CreateDirectory();
    // Removes the given staged files; false at the first that stays.
    bool DeleteFiles(const std::vector<std::string>& files);

    // The staging directory and its owner: the platform's, or
    // MIVO_ZAZ_STAGING_DIR and MIVO_ZAZ_STAGING_OWNER where overrides are
    // built in.
    static std::string StagingDir();
    static uid_t StagingOwner();

private:
    void RemoveAbandoned();
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
