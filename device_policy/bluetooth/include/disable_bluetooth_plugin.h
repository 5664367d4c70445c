/*
 * Declares the policy that forbids or allows Bluetooth through one persistent system parameter,
 * which a set writes and a get reads back.
 */
#ifndef MIVO_DEVICE_POLICY_DISABLE_BLUETOOTH_PLUGIN_H
#define MIVO_DEVICE_POLICY_DISABLE_BLUETOOTH_PLUGIN_H

#include <string>

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class DisableBluetoothPlugin : public PluginSingleton<DisableBluetoothPlugin, bool> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<DisableBluetoothPlugin, bool>> ptr) override;
    ErrCode OnSetPolicy(bool& disallow);
    // Answers from the system parameter; policyData, data and userId are ignored.
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                        int32_t userId) override;

    static const std::string PERSIST_BLUETOOTH_CONTROL;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
