// Readers of the platform records that requests carry
// (libzaz_parcel_utils, built with the Wi-Fi stand-in).
#ifndef MIVO_PLATFORM_DEVICE_MGMT_MESSAGE_PARCEL_UTILS_H
#define MIVO_PLATFORM_DEVICE_MGMT_MESSAGE_PARCEL_UTILS_H

#include "message_parcel.h"
#include "wifi_device_config.h"

namespace MIVO {
namespace ZAZ {

class MessageParcelUtils {
public:
    // Fields in this order, strings as WriteString writes them:
    //   ssid, keyMgmt, preSharedKey (strings),
    //   assign method (int32: 0 DHCP, 1 static, 2 unassigned),
    //   static address: ipAddress (string), prefixLength (int32), gateway (string),
    //   EAP: method, identity, password (strings).
    // False, with an error line, when the parcel ends early or a value is
    // out of range; the fields read so far stay filled.
    static bool ReadWifiDeviceConfig(Wifi::WifiDeviceConfig& config, MessageParcel& data);
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
