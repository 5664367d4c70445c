// Recording fake of the Wi-Fi device client.
#ifndef MIVO_PLATFORM_WIFI_DEVICE_H
#define MIVO_PLATFORM_WIFI_DEVICE_H

#include <cstdint>
#include <memory>

#include "wifi_device_config.h"

namespace MIVO {
namespace Wifi {

class WifiDevice {
public:
    // The client of the Wi-Fi service (1120); null for another id or while
    // "wifi.missing" is scripted true.
    static std::shared_ptr<WifiDevice> GetInstance(int systemAbilityId, int instId = 0);
    int32_t IsWifiActive(bool& active);
    int32_t DisableWifi();
    int32_t ConnectToDevice(const WifiDeviceConfig& config);
};

}  // namespace Wifi
}  // namespace MIVO

#endif
