#include "iplugin_manager.h"

#include <algorithm>

#include "zaz_log.h"

namespace MIVO {
namespace ZAZ {

IPluginManager* IPluginManager::GetInstance()
{
    // Never destroyed: records may be looked up from other statics at exit.
    static IPluginManager* instance = new IPluginManager();
    return instance;
}

bool IPluginManager::RegisterPlugin(std::shared_ptr<IPlugin> plugin)
{
    if (plugin == nullptr) {
        ZAZ_FW_LOGE("RegisterPlugin: null plugin refused");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& known : plugins_) {
        if (known->GetCode() == plugin->GetCode()) {
            ZAZ_FW_LOGE("RegisterPlugin: code %{public}u of %{public}s already taken by %{public}s",
                        plugin->GetCode(), plugin->GetPolicyName().c_str(), known->GetPolicyName().c_str());
            return false;
        }
        if (known->GetPolicyName() == plugin->GetPolicyName()) {
            ZAZ_FW_LOGE("RegisterPlugin: name %{public}s of code %{public}u already taken by code %{public}u",
                        plugin->GetPolicyName().c_str(), plugin->GetCode(), known->GetCode());
            return false;
        }
    }
    plugins_.push_back(std::move(plugin));
    return true;
}

std::shared_ptr<IPlugin> IPluginManager::GetPluginByCode(uint32_t code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& plugin : plugins_) {
        if (plugin->GetCode() == code) {
            return plugin;
        }
    }
    return nullptr;
}

std::shared_ptr<IPlugin> IPluginManager::GetPluginByName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& plugin : plugins_) {
        if (plugin->GetPolicyName() == name) {
            return plugin;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<IPlugin>> IPluginManager::GetPluginsInCodeOrder()
{
    std::vector<std::shared_ptr<IPlugin>> plugins = GetPluginsInRegistrationOrder();
    std::sort(plugins.begin(), plugins.end(),
              [](const auto& left, const auto& right) { return left->GetCode() < right->GetCode(); });
    return plugins;
}

std::vector<std::shared_ptr<IPlugin>> IPluginManager::GetPluginsInRegistrationOrder()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return plugins_;
}

}  // namespace ZAZ
}  // namespace MIVO
