// The registry of policy records. Libraries register their records from
// static initialisers while they load; a code or name that is already
// registered is refused with a log line.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_IPLUGIN_MANAGER_H
#define MIVO_PLATFORM_DEVICE_MGMT_IPLUGIN_MANAGER_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "iplugin.h"

namespace MIVO {
namespace ZAZ {

class IPluginManager {
public:
    // The process-wide registry; never destroyed.
    static IPluginManager* GetInstance();

    // False for a null record or a code or name already registered.
    bool RegisterPlugin(std::shared_ptr<IPlugin> plugin);
    // Null when no record has the code (or name).
    std::shared_ptr<IPlugin> GetPluginByCode(uint32_t code);
    std::shared_ptr<IPlugin> GetPluginByName(const std::string& name);
    std::vector<std::shared_ptr<IPlugin>> GetPluginsInCodeOrder();
    std::vector<std::shared_ptr<IPlugin>> GetPluginsInRegistrationOrder();

    IPluginManager(const IPluginManager&) = delete;
    IPluginManager& operator=(const IPluginManager&) = delete;

private:
    IPluginManager() = default;

    std::mutex mutex_;
    std::vector<std::shared_ptr<IPlugin>> plugins_;  // registration order
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
