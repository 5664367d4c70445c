// The kit's keyboard, mouse and touchpad lists, filled from the platform's
// input adapter: the devices present at construction, then each addition
// and removal the adapter reports on its own thread. The lists change only
// on the task runner of the thread that made the manager.
#ifndef MIVO_PORT_DEVICE_DATA_MANAGER_MIVO_H
#define MIVO_PORT_DEVICE_DATA_MANAGER_MIVO_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/task.h"
#include "service_adapters.h"

namespace ui_mivo {

// The kit's record of one input device.
struct InputDevice {
    int32_t id = -1;
    int32_t type = 1;  // the kit's device type value for these devices
    std::string name;
    bool operator==(const InputDevice& other) const
    {
        return id == other.id && type == other.type && name == other.name;
    }
};

class InputDeviceObserver {
public:
    virtual ~InputDeviceObserver() = default;
    virtual void OnMouseDevicesChanged() {}
    virtual void OnTouchpadDevicesChanged() {}
    virtual void OnKeyboardDevicesChanged() {}
};

class DeviceDataManager {
public:
    // The platform's type bits of a device record.
    static constexpr uint32_t kKeyboardBit = 2;
    static constexpr uint32_t kMouseBit = 4;
    static constexpr uint32_t kTouchpadBit = 8;

    // REQUIRES: made and destroyed on one thread; without a task runner
    // there the platform's records are dropped with an error line.
    DeviceDataManager();
    ~DeviceDataManager();
    DeviceDataManager(const DeviceDataManager&) = delete;
    DeviceDataManager& operator=(const DeviceDataManager&) = delete;

    // The manager's thread only.
    const std::vector<InputDevice>& mouse_devices() const { return mice_; }
    const std::vector<InputDevice>& touchpad_devices() const { return touchpads_; }
    const std::vector<InputDevice>& keyboard_devices() const { return keyboards_; }
    // The observer must outlive its registration.
    void AddObserver(InputDeviceObserver* observer);
    void RemoveObserver(InputDeviceObserver* observer);

    struct Anchor;

private:
    class Listener;
    void OnDeviceRecord(const MIVO::Pexa::InputDeviceInfo& info);
    void OnDeviceRemoved(int32_t id);

    std::shared_ptr<base::TaskRunner> runner_;
    std::unique_ptr<MIVO::Pexa::ZODAdapter> adapter_;
    std::shared_ptr<Listener> listener_;
    std::shared_ptr<Anchor> anchor_;
    std::vector<InputDevice> mice_, touchpads_, keyboards_;
    std::vector<InputDeviceObserver*> observers_;
};

}  // namespace ui_mivo

#endif  // MIVO_PORT_DEVICE_DATA_MANAGER_MIVO_H
