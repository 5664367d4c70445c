// Client of input_svc: device changes, injected events and monitors.
#ifndef MIVO_PLATFORM_INPUT_MANAGER_H
#define MIVO_PLATFORM_INPUT_MANAGER_H

#include <memory>
#include <vector>

#include "input_device_info.h"
#include "pointer_event.h"

namespace MIVO {
namespace ZOD {

class IInputDeviceListener {
public:
    virtual ~IInputDeviceListener() = default;
    virtual void OnDeviceAdded(const InputDeviceInfo& device) = 0;
    virtual void OnDeviceRemoved(const InputDeviceInfo& device) = 0;
};

class IInputEventConsumer {
public:
    virtual ~IInputEventConsumer() = default;
    virtual void OnInputEvent(std::shared_ptr<KeyEvent> keyEvent) const = 0;
    virtual void OnInputEvent(std::shared_ptr<PointerEvent> pointerEvent) const = 0;
};

// A filter sees events before interceptors and monitors; true consumes.
class IInputEventFilter {
public:
    virtual ~IInputEventFilter() = default;
    virtual bool OnInputEvent(std::shared_ptr<KeyEvent> keyEvent) const = 0;
    virtual bool OnInputEvent(std::shared_ptr<PointerEvent> pointerEvent) const = 0;
};

// Device tags of interceptors and filters.
constexpr uint32_t DEVICE_TAG_KEYBOARD = 1U << 0;
constexpr uint32_t DEVICE_TAG_POINTER = 1U << 1;

class InputManager {
public:
    static InputManager* GetInstance();

    // The new device's id (> 0), or negative when the service refused it
    // or cannot be reached.
    int32_t AddDevice(const InputDeviceInfo& device);
    // 0, or -1 for an unknown id or no service.
    int32_t RemoveDevice(int32_t id);
    int32_t GetDevices(std::vector<InputDeviceInfo>& devices);
    // The listener hears of every device present now, then of every change,
    // in order, on IPC threads. The service holds the listener only while
    // this process lives. 0, or negative.
    int32_t RegisterDeviceListener(std::shared_ptr<IInputDeviceListener> listener);
    // Monitors see every injected event; the number reached, or negative.
    int32_t InjectPointerEvent(const PointerEvent& event);
    int32_t InjectKeyEvent(const KeyEvent& event);
    int32_t AddMonitor(std::shared_ptr<IInputEventConsumer> consumer);
    // Every event the devices produce (not what processes re-inject past the
    // interceptors), before any interceptor: what a reader of the device
    // nodes sees. 0, or negative without the service.
    int32_t AddDeviceReader(std::shared_ptr<IInputEventConsumer> reader);

    // Hooks of this process, every call journalled ("input ..."); with the
    // service, interceptors also take the service's events. The
    // script keys "input_add_monitor_result", "input_add_interceptor_result"
    // and "input_add_filter_result" make the additions fail with that value.
    void RemoveMonitor(int32_t monitorId);
    int32_t AddInterceptor(std::shared_ptr<IInputEventConsumer> interceptor, int32_t priority, uint32_t deviceTags);
    void RemoveInterceptor(int32_t interceptorId);
    int32_t AddInputEventFilter(std::shared_ptr<IInputEventFilter> filter, int32_t priority, uint32_t deviceTags);
    int32_t RemoveInputEventFilter(int32_t filterId);
    // Filters first (highest priority first), then interceptors unless the
    // event carries EVENT_FLAG_NO_INTERCEPT, then the service's monitors.
    // What a filter consumes or an interceptor takes goes no further.
    void SimulateInputEvent(std::shared_ptr<KeyEvent> keyEvent);
    void SimulateInputEvent(std::shared_ptr<PointerEvent> pointerEvent);
    void EnableInputDevice(bool enable);
    void SetPointerVisible(bool visible);
    void SetPointerLocation(int32_t x, int32_t y);
};

}  // namespace ZOD
}  // namespace MIVO

#endif
