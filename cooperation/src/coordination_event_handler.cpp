#include "coordination_event_handler.h"

#include "devicestatus_define.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr auto TASK_PRIORITY = MIVO::Ravelkit::EventQueue::Priority::LOW;

}  // namespace

CoordinationEventHandler::CoordinationEventHandler(const std::shared_ptr<MIVO::Ravelkit::EventRunner>& runner)
    : MIVO::Ravelkit::EventHandler(runner)
{
}

bool CoordinationEventHandler::ProxyPostTask(const Callback& callback, int64_t delayTime)
{
    CALL_DEBUG_ENTER;
    return PostTask(callback, std::string(), delayTime, TASK_PRIORITY);
}

bool CoordinationEventHandler::ProxyPostTask(const Callback& callback, const std::string& name, int64_t delayTime)
{
    CALL_DEBUG_ENTER;
    auto event = MIVO::Ravelkit::InnerEvent::Get(callback, name, {__FILE__, __LINE__, __func__});
    return SendEvent(event, delayTime, TASK_PRIORITY);
}

void CoordinationEventHandler::ProxyRemoveTask(const std::string& name)
{
    CALL_DEBUG_ENTER;
    RemoveTask(name);
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
