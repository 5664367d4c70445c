// Read-only security information: the patch tag and the encryption state.
#ifndef MIVO_DEVICE_POLICY_SECURITY_PLUGINS_H
#define MIVO_DEVICE_POLICY_SECURITY_PLUGINS_H

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class GetSecurityPatchTagPlugin : public PluginSingleton<GetSecurityPatchTagPlugin, std::string> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<GetSecurityPatchTagPlugin, std::string>> ptr) override;
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId) override;
};

class GetDeviceEncryptionStatusPlugin : public PluginSingleton<GetDeviceEncryptionStatusPlugin, std::string> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<GetDeviceEncryptionStatusPlugin, std::string>> ptr) override;
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif  // MIVO_DEVICE_POLICY_SECURITY_PLUGINS_H
