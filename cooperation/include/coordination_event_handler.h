// The cooperation plug-in's task handler: named and unnamed tasks on one
// event runner, run on its thread in order.
#ifndef MIVO_COOPERATION_COORDINATION_EVENT_HANDLER_H
#define MIVO_COOPERATION_COORDINATION_EVENT_HANDLER_H

#include <functional>
#include <memory>
#include <string>

#include "event_handler.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

class CoordinationEventHandler : public MIVO::Ravelkit::EventHandler {
public:
    using Callback = std::function<void()>;

    explicit CoordinationEventHandler(const std::shared_ptr<MIVO::Ravelkit::EventRunner>& runner);
    ~CoordinationEventHandler() override = default;
    CoordinationEventHandler(const CoordinationEventHandler&) = delete;
    CoordinationEventHandler& operator=(const CoordinationEventHandler&) = delete;

    // True when queued (queue priority 2) to run after delayTime ms.
    bool ProxyPostTask(const Callback& callback, int64_t delayTime);
    bool ProxyPostTask(const Callback& callback, const std::string& name, int64_t delayTime);
    // Drops the queued tasks of that name.
    void ProxyRemoveTask(const std::string& name);
};

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
