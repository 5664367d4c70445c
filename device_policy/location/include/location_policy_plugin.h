#ifndef MIVO_DEVICE_POLICY_LOCATION_POLICY_PLUGIN_H
#define MIVO_DEVICE_POLICY_LOCATION_POLICY_PLUGIN_H

#include <string>

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class LocationPolicyPlugin : public PluginSingleton<LocationPolicyPlugin, int32_t> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<LocationPolicyPlugin, int32_t>> ptr) override;
    ErrCode OnSetPolicy(int32_t& policy);
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                        int32_t userId) override;

private:
    // Writes text and switches the locator; on a failed switch the
    // previous text goes back.
    ErrCode SetAndSwitch(const std::string& text, bool enable);
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
