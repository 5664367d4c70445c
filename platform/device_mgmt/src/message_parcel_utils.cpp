/*
 * Reads a Wi-Fi configuration from a parcel field by field, stopping at the first one that is
 * missing. Fields go straight into config, so after a failure it can be partly filled and must not
 * be used. The read order is the wire order and has to match the sender's.
 */
#include "message_parcel_utils.h"

#include "zaz_log.h"

namespace MIVO {
namespace ZAZ {
namespace {

bool ReadText(MessageParcel& data, std::string& out, const char* field)
{
    if (!data.ReadString(out)) {
        // Logs the field's name and not its content, since the pre-shared key and the password are
        // read through here too.
        ZAZ_FW_LOGE("ReadWifiDeviceConfig: %{public}s missing", field);
        return false;
    }
    return true;
}

bool ReadWord(MessageParcel& data, int32_t& out, const char* field)
{
    if (!data.ReadInt32(out)) {
        ZAZ_FW_LOGE("ReadWifiDeviceConfig: %{public}s missing", field);
        return false;
    }
    return true;
}

}  // namespace

bool MessageParcelUtils::ReadWifiDeviceConfig(Wifi::WifiDeviceConfig& config, MessageParcel& data)
{
    if (!ReadText(data, config.ssid, "ssid") || !ReadText(data, config.keyMgmt, "keyMgmt") ||
        !ReadText(data, config.preSharedKey, "preSharedKey")) {
        return false;
    }
    int32_t method = 0;
    if (!ReadWord(data, method, "assign method")) {
        return false;
    }
    // The range is checked on the raw integer, before the cast, so that no value outside DHCP to
    // UNASSIGNED is stored in the enum.
    if (method < static_cast<int32_t>(Wifi::AssignIpMethod::DHCP) ||
        method > static_cast<int32_t>(Wifi::AssignIpMethod::UNASSIGNED)) {
        ZAZ_FW_LOGE("ReadWifiDeviceConfig: assign method %{public}d out of range", method);
        return false;
    }
    config.wifiIpConfig.assignMethod = static_cast<Wifi::AssignIpMethod>(method);
    Wifi::StaticIpAddress& address = config.wifiIpConfig.staticIpAddress;
    return ReadText(data, address.ipAddress, "ipAddress") && ReadWord(data, address.prefixLength, "prefixLength") &&
           ReadText(data, address.gateway, "gateway") && ReadText(data, config.wifiEapConfig.eap, "eap") &&
           ReadText(data, config.wifiEapConfig.identity, "identity") &&
           ReadText(data, config.wifiEapConfig.password, "password");
}

}  // namespace ZAZ
}  // namespace MIVO
