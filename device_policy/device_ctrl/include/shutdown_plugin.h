#ifndef MIVO_DEVICE_POLICY_SHUTDOWN_PLUGIN_H
#define MIVO_DEVICE_POLICY_SHUTDOWN_PLUGIN_H

#include <string>

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class ShutdownPlugin : public PluginSingleton<ShutdownPlugin, int32_t> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<ShutdownPlugin, int32_t>> ptr) override;
    ErrCode OnSetPolicy();
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
