// Stand-in for the resource-schedule service's plug-in manager: what a
// plug-in subscribes to, recorded in the hosting process, and the resource
// events the service hands to plug-ins.
#ifndef MIVO_PLATFORM_RSS_PLUGIN_MGR_H
#define MIVO_PLATFORM_RSS_PLUGIN_MGR_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace MIVO {
namespace ResourceSchedule {

// One resource event.
struct ResData {
    ResData(uint32_t type, int64_t eventValue, std::string eventPayload = "")
        : resType(type), value(eventValue), payload(std::move(eventPayload))
    {
    }
    uint32_t resType;
    int64_t value;
    std::string payload;
};

class PluginMgr {
public:
    static PluginMgr& GetInstance();

    void SubscribeResource(const std::string& pluginLib, uint32_t resType);
    void UnSubscribeResource(const std::string& pluginLib, uint32_t resType);

    // "subscribe <lib> <type>" or "unsubscribe <lib> <type>", in call order.
    std::vector<std::string> Calls();
    void ClearCalls();

private:
    PluginMgr() = default;

    std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace ResourceSchedule
}  // namespace MIVO

#endif
