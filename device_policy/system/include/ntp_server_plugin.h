// The NTP server policy: the administrator's server text, kept in a system
// parameter of the time subsystem.
#ifndef MIVO_DEVICE_POLICY_NTP_SERVER_PLUGIN_H
#define MIVO_DEVICE_POLICY_NTP_SERVER_PLUGIN_H

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class NTPServerPlugin : public PluginSingleton<NTPServerPlugin, std::string> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<NTPServerPlugin, std::string>> ptr) override;
    ErrCode OnSetPolicy(std::string& server);
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif  // MIVO_DEVICE_POLICY_NTP_SERVER_PLUGIN_H
