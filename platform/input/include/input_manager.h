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
};

}  // namespace ZOD
}  // namespace MIVO

#endif
