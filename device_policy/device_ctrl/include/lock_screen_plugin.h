#ifndef MIVO_DEVICE_POLICY_LOCK_SCREEN_PLUGIN_H
#define MIVO_DEVICE_POLICY_LOCK_SCREEN_PLUGIN_H

#include <string>

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class LockScreenPlugin : public PluginSingleton<LockScreenPlugin, int32_t> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<LockScreenPlugin, int32_t>> ptr) override;
    ErrCode OnSetPolicy(int32_t& userId);
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
