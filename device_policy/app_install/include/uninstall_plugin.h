// Policy 1020 "uninstall": removes a bundle through the bundle installer.
#ifndef MIVO_DEVICE_POLICY_UNINSTALL_PLUGIN_H
#define MIVO_DEVICE_POLICY_UNINSTALL_PLUGIN_H

#include "install_param_serializer.h"
#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class UninstallPlugin : public PluginSingleton<UninstallPlugin, UninstallParam> {
public:
    static constexpr uint32_t CODE = 1020;
    void InitPlugin(std::shared_ptr<IPluginTemplate<UninstallPlugin, UninstallParam>> ptr) override;
    ErrCode OnSetPolicy(UninstallParam& param, MessageParcel& reply);
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
