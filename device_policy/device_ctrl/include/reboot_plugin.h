#ifndef MIVO_DEVICE_POLICY_REBOOT_PLUGIN_H
#define MIVO_DEVICE_POLICY_REBOOT_PLUGIN_H

#include <string>

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class RebootPlugin : public PluginSingleton<RebootPlugin, int32_t> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<RebootPlugin, int32_t>> ptr) override;
    ErrCode OnSetPolicy();
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
