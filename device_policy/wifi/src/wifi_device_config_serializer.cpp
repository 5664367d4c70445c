#include "wifi_device_config_serializer.h"

#include "message_parcel_utils.h"

namespace MIVO {
namespace ZAZ {

bool WifiDeviceConfigSerializer::Deserialize(const std::string& policy, Wifi::WifiDeviceConfig& dataObj)
{
    (void)policy;
    (void)dataObj;
    return true;
}

bool WifiDeviceConfigSerializer::Serialize(const Wifi::WifiDeviceConfig& dataObj, std::string& policy)
{
    (void)dataObj;
    (void)policy;
    return true;
}

bool WifiDeviceConfigSerializer::GetPolicy(MessageParcel& data, Wifi::WifiDeviceConfig& result)
{
    return MessageParcelUtils::ReadWifiDeviceConfig(result, data);
}

bool WifiDeviceConfigSerializer::WritePolicy(MessageParcel& reply, Wifi::WifiDeviceConfig& result)
{
    (void)reply;
    (void)result;
    return true;
}

bool WifiDeviceConfigSerializer::MergePolicy(std::vector<Wifi::WifiDeviceConfig>& data,
                                             Wifi::WifiDeviceConfig& result)
{
    (void)data;
    (void)result;
    return true;
}

}  // namespace ZAZ
}  // namespace MIVO
