#include "wifi_device.h"

#include <cstdio>
#include <string>

#include "call_journal.h"

namespace MIVO {
namespace Wifi {
namespace {

constexpr int WIFI_DEVICE_ABILITY_ID = 1120;

// Journal lines stay one line whatever the administrator sent.
std::string Printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x21 || c >= 0x7F || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<WifiDevice> WifiDevice::GetInstance(int systemAbilityId, int instId)
{
    if (systemAbilityId != WIFI_DEVICE_ABILITY_ID || instId != 0 || CallJournal::BoolValue("wifi.missing", false)) {
        CallJournal::Record("wifi", "GetInstance " + std::to_string(systemAbilityId) + " " + std::to_string(instId) +
                                        " -> null");
        return nullptr;
    }
    static std::shared_ptr<WifiDevice> instance = std::make_shared<WifiDevice>();
    return instance;
}

int32_t WifiDevice::IsWifiActive(bool& active)
{
    int32_t result = CallJournal::IntValue("wifi.active_result", 0);
    if (result == 0) {
        active = CallJournal::BoolValue("wifi.active", true);
    }
    CallJournal::Record("wifi", "IsWifiActive -> " + std::to_string(result));
    return result;
}

int32_t WifiDevice::DisableWifi()
{
    int32_t result = CallJournal::IntValue("wifi.disable_result", 0);
    if (result == 0) {
        CallJournal::Store("wifi.active", "0");
    }
    CallJournal::Record("wifi", "DisableWifi -> " + std::to_string(result));
    return result;
}

int32_t WifiDevice::ConnectToDevice(const WifiDeviceConfig& config)
{
    int32_t result = CallJournal::IntValue("wifi.apply_result", 0);
    const StaticIpAddress& address = config.wifiIpConfig.staticIpAddress;
    CallJournal::Record(
        "wifi", "ConnectToDevice ssid=" + Printable(config.ssid) + " keyMgmt=" + Printable(config.keyMgmt) +
                    " preSharedKey=" + CallJournal::Secret(config.preSharedKey) +
                    " assign=" + std::to_string(static_cast<int32_t>(config.wifiIpConfig.assignMethod)) +
                    " ip=" + Printable(address.ipAddress) + "/" + std::to_string(address.prefixLength) +
                    " gateway=" + Printable(address.gateway) + " eap=" + Printable(config.wifiEapConfig.eap) +
                    " identity=" + Printable(config.wifiEapConfig.identity) +
                    " password=" + CallJournal::Secret(config.wifiEapConfig.password) + " -> " +
                    std::to_string(result));
    return result;
}

}  // namespace Wifi
}  // namespace MIVO
