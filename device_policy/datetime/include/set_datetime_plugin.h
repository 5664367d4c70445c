// Setting the system time through the time service.
#ifndef MIVO_DEVICE_POLICY_SET_DATETIME_PLUGIN_H
#define MIVO_DEVICE_POLICY_SET_DATETIME_PLUGIN_H

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class SetDateTimePlugin : public PluginSingleton<SetDateTimePlugin, int64_t> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<SetDateTimePlugin, int64_t>> ptr) override;
    ErrCode OnSetPolicy(int64_t& time);
};

}  // namespace ZAZ
}  // namespace MIVO

#endif  // MIVO_DEVICE_POLICY_SET_DATETIME_PLUGIN_H
