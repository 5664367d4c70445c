/*
 * Answers a get with the Bluetooth name, the adapter state and the connection state, read from the
 * default host at the time of the call. Both states pass through one recoding table, and a code
 * outside it fails the whole request. InitPlugin attaches no set or remove listener.
 */
#include "get_bluetooth_info_plugin.h"

#include "bluetooth_host.h"
#include "iplugin_manager.h"
#include "string_serializer.h"

namespace MIVO {
namespace ZAZ {
namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
constexpr uint32_t GET_BLUETOOTH_INFO = 1040;
// Lies outside the recoded range 0..3, so it cannot be mistaken for a valid state.
constexpr int32_t INVALID_STATE = -1;
}  // namespace

const bool REGISTER_RESULT = IPluginManager::GetInstance()->RegisterPlugin(GetBluetoothInfoPlugin::GetPlugin());

void GetBluetoothInfoPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<GetBluetoothInfoPlugin, std::string>> ptr)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "GetBluetoothInfoPlugin InitPlugin...");
    ptr->InitAttribute(GET_BLUETOOTH_INFO, "get_bluetooth_info", "mivo.permission.ENTERPRISE_MANAGE_BLUETOOTH",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(StringSerializer::GetInstance());
}

ErrCode GetBluetoothInfoPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                            int32_t userId)
{
    (void)policyData;
    (void)data;
    (void)userId;
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "GetBluetoothInfoPlugin OnGetPolicy.");
    auto& host = Bluetooth::BluetoothHost::GetDefaultHost();
    std::string name = host.GetLocalName();
    int32_t state = TransformBluetoothState(host.GetBtState());
    int32_t connectionState = TransformBluetoothConnectionState(host.GetBtConnectionState());
    // One bad code is enough: host state 1 with connection state 4 gives 2 and -1, and the reply
    // then holds the error word alone, without the name.
    if (state == INVALID_STATE || connectionState == INVALID_STATE) {
        VuviewDFX::VuLog::Debug(ZAZ_LABEL,
                                "GetBluetoothInfoPlugin::get bluetooth info failed.State or connectionState is illegally.");
        reply.WriteInt32(ZAZ_ERR_SYSTEM);
        return ZAZ_ERR_SYSTEM;
    }
    // The reader must take the fields in this order: result, name, state, connection state.
    reply.WriteInt32(ERR_OK);
    reply.WriteString(name);
    reply.WriteInt32(state);
    reply.WriteInt32(connectionState);
    return ERR_OK;
}

int32_t GetBluetoothInfoPlugin::TransformBluetoothState(int32_t state)
{
    // Each valid code moves up by one and the last wraps round: 0, 1, 2, 3 become 1, 2, 3, 0.
    switch (state) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 3;
        case 3:
            return 0;
        default:
            return INVALID_STATE;
    }
}

int32_t GetBluetoothInfoPlugin::TransformBluetoothConnectionState(int32_t state)
{
    return TransformBluetoothState(state);
}

}  // namespace ZAZ
}  // namespace MIVO
