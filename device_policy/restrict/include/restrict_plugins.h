// The restriction policies: debug connector, microphone, printer and
// fingerprint sign-in, each a yes/no value.
#ifndef MIVO_DEVICE_POLICY_RESTRICT_PLUGINS_H
#define MIVO_DEVICE_POLICY_RESTRICT_PLUGINS_H

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class DisableTavixPlugin : public PluginSingleton<DisableTavixPlugin, bool> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<DisableTavixPlugin, bool>> ptr) override;
    ErrCode OnSetPolicy(bool& disabled);
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId) override;
};

class DisableMicrophonePlugin : public PluginSingleton<DisableMicrophonePlugin, bool> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<DisableMicrophonePlugin, bool>> ptr) override;
    ErrCode OnSetPolicy(bool& isDisallow);
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId) override;
};

class DisablePrinterPlugin : public PluginSingleton<DisablePrinterPlugin, bool> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<DisablePrinterPlugin, bool>> ptr) override;
    ErrCode OnSetPolicy(bool& disabled);
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId) override;
};

class FingerprintAuthPlugin : public PluginSingleton<FingerprintAuthPlugin, bool> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<FingerprintAuthPlugin, bool>> ptr) override;
    ErrCode OnSetPolicy(bool& disallow);
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif  // MIVO_DEVICE_POLICY_RESTRICT_PLUGINS_H
