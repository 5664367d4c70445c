// A resource-schedule plug-in that subscribes to nine resource types and
// logs the events it receives. The service loads libwidget_sched_hook.so by
// file name and calls the C entry points below.
#ifndef MIVO_SERVICE_LIBS_COMPONENT_SCHED_PLUGIN_H
#define MIVO_SERVICE_LIBS_COMPONENT_SCHED_PLUGIN_H

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "plugin_mgr.h"

namespace MIVO {
namespace ResourceSchedule {

// The service's plug-in interface.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual void Init() = 0;
    virtual void Disable() = 0;
    virtual void DispatchResource(const std::shared_ptr<ResData>& data) = 0;
};

class ComponentSchedPlugin : public Plugin {
public:
    // Created on first use, never destroyed.
    static ComponentSchedPlugin& GetInstance();

    // Subscribes the nine types in ascending order.
    void Init() override;
    // Unsubscribes them in the same order and forgets them.
    void Disable() override;
    void DispatchResource(const std::shared_ptr<ResData>& data) override;

private:
    ComponentSchedPlugin() = default;

    std::set<uint32_t> resTypes_;
};

}  // namespace ResourceSchedule
}  // namespace MIVO

extern "C" {
// True when libraryName is this library's file name and the plug-in started.
bool OnPluginInit(std::string& libraryName);
void OnPluginDisable();
void OnDispatchResource(const std::shared_ptr<MIVO::ResourceSchedule::ResData>& data);
}

#endif
