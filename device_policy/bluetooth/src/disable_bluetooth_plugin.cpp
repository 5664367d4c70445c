/*
 * Keeps the Bluetooth prohibition in a system parameter and switches the host off when the
 * prohibition is set. A set writes the parameter first and touches the host only afterwards, so a
 * refused write leaves Bluetooth as it was. If the switch-off fails, the old parameter text is
 * written back and the set fails. Allowing Bluetooth again changes only the parameter and does not
 * switch the host on.
 */
#include "disable_bluetooth_plugin.h"

#include "bluetooth_host.h"
#include "bool_serializer.h"
#include "iplugin_manager.h"
#include "parameters.h"

namespace MIVO {
namespace ZAZ {
namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
constexpr uint32_t DISABLED_BLUETOOTH = 1048;
}  // namespace

const std::string DisableBluetoothPlugin::PERSIST_BLUETOOTH_CONTROL = "persist.zaz.prohibit_bluetooth";

// Initialised when the library is loaded, which registers the plugin without a call from
// elsewhere.
const bool REGISTER_RESULT = IPluginManager::GetInstance()->RegisterPlugin(DisableBluetoothPlugin::GetPlugin());

void DisableBluetoothPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<DisableBluetoothPlugin, bool>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "DisableBluetoothPlugin InitPlugin...");
    ptr->InitAttribute(DISABLED_BLUETOOTH, "disabled_bluetooth", "mivo.permission.ENTERPRISE_MANAGE_BLUETOOTH",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(BoolSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&DisableBluetoothPlugin::OnSetPolicy, FuncOperateType::SET);
}

ErrCode DisableBluetoothPlugin::OnSetPolicy(bool& disallow)
{
    // Read before the write, because the rollback needs the old text. An unset parameter reads as
    // "false" here, so a rollback then leaves "false", not an unset parameter.
    std::string previous = system::GetParameter(PERSIST_BLUETOOTH_CONTROL, "false");
    if (!system::SetParameter(PERSIST_BLUETOOTH_CONTROL, disallow ? "true" : "false")) {
        VuviewDFX::VuLog::Warn(ZAZ_LABEL, "DisableBluetoothPlugin failed when set system para: %{public}d",
                               disallow ? 1 : 0);
        return ZAZ_ERR_SYSTEM;
    }
    if (!disallow) {
        VuviewDFX::VuLog::Info(ZAZ_LABEL, "DisableBluetoothPlugin set system para: %{public}d", 0);
        return ERR_OK;
    }
    // A host that is already off needs no DisableBt call, and the set succeeds on the parameter
    // alone.
    if (Bluetooth::BluetoothHost::GetDefaultHost().IsBrEnabled()) {
        int32_t code = Bluetooth::BluetoothHost::GetDefaultHost().DisableBt();
        if (code != 0) {
            bool restored = system::SetParameter(PERSIST_BLUETOOTH_CONTROL, previous);
            VuviewDFX::VuLog::Warn(ZAZ_LABEL, "DisableBluetoothPlugin failed when disable bt: %{public}d, rollback: %{public}d",
                                   code, restored ? 1 : 0);
            return ZAZ_ERR_SYSTEM;
        }
    }
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "DisableBluetoothPlugin set system para: %{public}d", 1);
    return ERR_OK;
}

ErrCode DisableBluetoothPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                            int32_t userId)
{
    (void)policyData;
    (void)data;
    (void)userId;
    bool disallowed = system::GetBoolParameter(PERSIST_BLUETOOTH_CONTROL, false);
    reply.WriteInt32(ERR_OK);
    reply.WriteBool(disallowed);
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO
