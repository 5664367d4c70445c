#ifndef MIVO_DEVICE_POLICY_RESET_FACTORY_PLUGIN_H
#define MIVO_DEVICE_POLICY_RESET_FACTORY_PLUGIN_H

#include <string>

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class ResetFactoryPlugin : public PluginSingleton<ResetFactoryPlugin, std::string> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<ResetFactoryPlugin, std::string>> ptr) override;
    ErrCode OnSetPolicy();
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
