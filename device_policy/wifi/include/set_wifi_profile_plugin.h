#ifndef MIVO_DEVICE_POLICY_SET_WIFI_PROFILE_PLUGIN_H
#define MIVO_DEVICE_POLICY_SET_WIFI_PROFILE_PLUGIN_H

#include "iplugin_template.h"
#include "wifi_device_config.h"

namespace MIVO {
namespace ZAZ {

class SetWifiProfilePlugin : public PluginSingleton<SetWifiProfilePlugin, Wifi::WifiDeviceConfig> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<SetWifiProfilePlugin, Wifi::WifiDeviceConfig>> ptr) override;
    ErrCode OnSetPolicy(Wifi::WifiDeviceConfig& config);
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
