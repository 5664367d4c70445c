// Per-application browser policies: one map of app id to policy text per
// administrator; a change of the merged map is announced to the device.
#ifndef MIVO_DEVICE_POLICY_SET_BROWSER_POLICIES_PLUGIN_H
#define MIVO_DEVICE_POLICY_SET_BROWSER_POLICIES_PLUGIN_H

#include <map>
#include <string>

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class SetBrowserPoliciesPlugin
    : public PluginSingleton<SetBrowserPoliciesPlugin, std::map<std::string, std::string>> {
public:
    void InitPlugin(
        std::shared_ptr<IPluginTemplate<SetBrowserPoliciesPlugin, std::map<std::string, std::string>>> ptr) override;
    ErrCode OnSetPolicy(std::map<std::string, std::string>& policies,
                        std::map<std::string, std::string>& currentPolicies, int32_t userId);
    void OnSetPolicyDone(bool isGlobalChanged);
    void NotifyBrowserPolicyChanged();
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif  // MIVO_DEVICE_POLICY_SET_BROWSER_POLICIES_PLUGIN_H
