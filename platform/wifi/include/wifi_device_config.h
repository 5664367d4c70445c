// The Wi-Fi network configuration record of the Wi-Fi device fake.
#ifndef MIVO_PLATFORM_WIFI_DEVICE_CONFIG_H
#define MIVO_PLATFORM_WIFI_DEVICE_CONFIG_H

#include <cstdint>
#include <string>

namespace MIVO {
namespace Wifi {

enum class AssignIpMethod : int32_t { DHCP = 0, STATIC = 1, UNASSIGNED = 2 };

struct StaticIpAddress {
    std::string ipAddress;
    int32_t prefixLength = 0;
    std::string gateway;
};

struct WifiIpConfig {
    AssignIpMethod assignMethod = AssignIpMethod::DHCP;
    StaticIpAddress staticIpAddress;
};

struct WifiEapConfig {
    std::string eap;  // method, e.g. "PEAP"; empty for none
    std::string identity;
    std::string password;
};

struct WifiDeviceConfig {
    std::string ssid;
    std::string keyMgmt;
    std::string preSharedKey;
    WifiIpConfig wifiIpConfig;
    WifiEapConfig wifiEapConfig;
};

}  // namespace Wifi
}  // namespace MIVO

#endif
