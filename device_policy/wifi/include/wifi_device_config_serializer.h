// The profile serializer: reads a request's Wi-Fi configuration and never
// turns it into policy text or a reply (it carries keys and passwords).
#ifndef MIVO_DEVICE_POLICY_WIFI_DEVICE_CONFIG_SERIALIZER_H
#define MIVO_DEVICE_POLICY_WIFI_DEVICE_CONFIG_SERIALIZER_H

#include <string>
#include <vector>

#include "ipolicy_serializer.h"
#include "singleton.h"
#include "wifi_device_config.h"

namespace MIVO {
namespace ZAZ {

class WifiDeviceConfigSerializer : public PolicySerializer<Wifi::WifiDeviceConfig>,
                                   public DelayedSingleton<WifiDeviceConfigSerializer> {
public:
    bool Deserialize(const std::string& policy, Wifi::WifiDeviceConfig& dataObj) override;
    bool Serialize(const Wifi::WifiDeviceConfig& dataObj, std::string& policy) override;
    // False when the request does not hold a whole profile.
    bool GetPolicy(MessageParcel& data, Wifi::WifiDeviceConfig& result) override;
    bool WritePolicy(MessageParcel& reply, Wifi::WifiDeviceConfig& result) override;
    bool MergePolicy(std::vector<Wifi::WifiDeviceConfig>& data, Wifi::WifiDeviceConfig& result) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
