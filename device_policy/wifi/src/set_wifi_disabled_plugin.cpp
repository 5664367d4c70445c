#include "set_wifi_disabled_plugin.h"

#include "bool_serializer.h"
#include "iplugin_manager.h"
#include "parameters.h"
#include "wifi_device.h"

namespace MIVO {
namespace ZAZ {
namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
constexpr uint32_t DISABLE_WIFI = 1046;
constexpr int WIFI_DEVICE_ABILITY_ID = 1120;
// Holds the disabled state, whatever the name says.
const std::string PARAM_WIFI_DISABLED = "persist.zaz.wifi_enable";
}  // namespace

const bool REGISTER_RESULT = IPluginManager::GetInstance()->RegisterPlugin(SetWifiDisabledPlugin::GetPlugin());

void SetWifiDisabledPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<SetWifiDisabledPlugin, bool>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "SetWifiDisabledPlugin InitPlugin...");
    ptr->InitAttribute(DISABLE_WIFI, "disable_wifi", "mivo.permission.ENTERPRISE_MANAGE_WIFI",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(BoolSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&SetWifiDisabledPlugin::OnSetPolicy, FuncOperateType::SET);
}

ErrCode SetWifiDisabledPlugin::OnSetPolicy(bool& disable)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "SetWifiDisabledPlugin OnSetPolicy %{public}d", disable ? 1 : 0);
    std::string value = disable ? "true" : "false";
    if (disable) {
        auto device = Wifi::WifiDevice::GetInstance(WIFI_DEVICE_ABILITY_ID, 0);
        if (device == nullptr) {
            VuviewDFX::VuLog::Error(ZAZ_LABEL, "SetWifiDisabledPlugin OnSetPolicy no Wi-Fi device client.");
            return ZAZ_ERR_SYSTEM;
        }
        if (device->DisableWifi() != 0) {
            return ZAZ_ERR_SYSTEM;
        }
    }
    return system::SetParameter(PARAM_WIFI_DISABLED, value) ? ERR_OK : ZAZ_ERR_SYSTEM;
}

ErrCode SetWifiDisabledPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                           int32_t userId)
{
    (void)policyData;
    (void)data;
    (void)userId;
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "SetWifiDisabledPlugin OnGetPolicy.");
    reply.WriteInt32(ERR_OK);
    reply.WriteBool(system::GetBoolParameter(PARAM_WIFI_DISABLED, false));
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO
