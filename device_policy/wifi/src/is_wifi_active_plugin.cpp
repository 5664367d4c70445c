#include "is_wifi_active_plugin.h"

#include "bool_serializer.h"
#include "iplugin_manager.h"
#include "wifi_device.h"

namespace MIVO {
namespace ZAZ {
namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
constexpr uint32_t IS_WIFI_ACTIVE = 1007;
constexpr int WIFI_DEVICE_ABILITY_ID = 1120;
}  // namespace

const bool REGISTER_RESULT = IPluginManager::GetInstance()->RegisterPlugin(IsWifiActivePlugin::GetPlugin());

void IsWifiActivePlugin::InitPlugin(std::shared_ptr<IPluginTemplate<IsWifiActivePlugin, bool>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "IsWifiActivePlugin InitPlugin...");
    ptr->InitAttribute(IS_WIFI_ACTIVE, "is_wifi_active", "mivo.permission.ENTERPRISE_SET_WIFI",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(BoolSerializer::GetInstance());
}

ErrCode IsWifiActivePlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                        int32_t userId)
{
    (void)policyData;
    (void)data;
    (void)userId;
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "IsWifiActivePlugin OnGetPolicy.");
    auto device = Wifi::WifiDevice::GetInstance(WIFI_DEVICE_ABILITY_ID, 0);
    if (device == nullptr) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "IsWifiActivePlugin OnGetPolicy no Wi-Fi device client.");
        reply.WriteInt32(ZAZ_ERR_SYSTEM);
        return ZAZ_ERR_SYSTEM;
    }
    bool isActive = false;
    if (device->IsWifiActive(isActive) != 0) {
        reply.WriteInt32(ZAZ_ERR_SYSTEM);
        return ZAZ_ERR_SYSTEM;
    }
    reply.WriteInt32(ERR_OK);
    reply.WriteBool(isActive);
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO
