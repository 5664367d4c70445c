// The stored prohibition on changing the date and time; only recorded and
// reported here.
#ifndef MIVO_DEVICE_POLICY_DISALLOW_MODIFY_DATETIME_PLUGIN_H
#define MIVO_DEVICE_POLICY_DISALLOW_MODIFY_DATETIME_PLUGIN_H

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class DisallModifyDateTimePlugin : public PluginSingleton<DisallModifyDateTimePlugin, bool> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<DisallModifyDateTimePlugin, bool>> ptr) override;
    ErrCode OnSetPolicy(bool& disallow);
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif  // MIVO_DEVICE_POLICY_DISALLOW_MODIFY_DATETIME_PLUGIN_H
