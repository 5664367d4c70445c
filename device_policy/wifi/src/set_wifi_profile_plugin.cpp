#include "set_wifi_profile_plugin.h"

#include "iplugin_manager.h"
#include "wifi_device.h"
#include "wifi_device_config_serializer.h"

namespace MIVO {
namespace ZAZ {
namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
constexpr uint32_t SET_WIFI_PROFILE = 1013;
constexpr int WIFI_DEVICE_ABILITY_ID = 1120;
}  // namespace

const bool REGISTER_RESULT = IPluginManager::GetInstance()->RegisterPlugin(SetWifiProfilePlugin::GetPlugin());

void SetWifiProfilePlugin::InitPlugin(
    std::shared_ptr<IPluginTemplate<SetWifiProfilePlugin, Wifi::WifiDeviceConfig>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "SetWifiProfilePlugin InitPlugin...");
    ptr->InitAttribute(SET_WIFI_PROFILE, "set_wifi_profile", "mivo.permission.ENTERPRISE_SET_WIFI",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(WifiDeviceConfigSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&SetWifiProfilePlugin::OnSetPolicy, FuncOperateType::SET);
}

ErrCode SetWifiProfilePlugin::OnSetPolicy(Wifi::WifiDeviceConfig& config)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "SetWifiProfilePlugin OnSetPolicy");
    auto device = Wifi::WifiDevice::GetInstance(WIFI_DEVICE_ABILITY_ID, 0);
    if (device == nullptr) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "SetWifiProfilePlugin OnSetPolicy no Wi-Fi device client.");
        return ZAZ_ERR_SYSTEM;
    }
    return device->ConnectToDevice(config) == 0 ? ERR_OK : ZAZ_ERR_SYSTEM;
}

}  // namespace ZAZ
}  // namespace MIVO
