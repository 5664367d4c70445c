/*
 * Declares a policy that answers a get with the local Bluetooth name and two state codes, both
 * recoded before they enter the reply.
 */
#ifndef MIVO_DEVICE_POLICY_GET_BLUETOOTH_INFO_PLUGIN_H
#define MIVO_DEVICE_POLICY_GET_BLUETOOTH_INFO_PLUGIN_H

#include <string>

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class GetBluetoothInfoPlugin : public PluginSingleton<GetBluetoothInfoPlugin, std::string> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<GetBluetoothInfoPlugin, std::string>> ptr) override;
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                        int32_t userId) override;
    // Host state codes 0..3 as the administrator sees them; -1 for others.
    static int32_t TransformBluetoothState(int32_t state);
    // Shares the table of the function above: 3 becomes 0, and 4 becomes -1.
    static int32_t TransformBluetoothConnectionState(int32_t state);
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
