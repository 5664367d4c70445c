#ifndef MIVO_DEVICE_POLICY_IS_WIFI_ACTIVE_PLUGIN_H
#define MIVO_DEVICE_POLICY_IS_WIFI_ACTIVE_PLUGIN_H

#include <string>

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class IsWifiActivePlugin : public PluginSingleton<IsWifiActivePlugin, bool> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<IsWifiActivePlugin, bool>> ptr) override;
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                        int32_t userId) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
