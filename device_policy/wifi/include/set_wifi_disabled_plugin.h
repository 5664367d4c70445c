#ifndef MIVO_DEVICE_POLICY_SET_WIFI_DISABLED_PLUGIN_H
#define MIVO_DEVICE_POLICY_SET_WIFI_DISABLED_PLUGIN_H

#include <string>

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class SetWifiDisabledPlugin : public PluginSingleton<SetWifiDisabledPlugin, bool> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<SetWifiDisabledPlugin, bool>> ptr) override;
    ErrCode OnSetPolicy(bool& disable);
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                        int32_t userId) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
