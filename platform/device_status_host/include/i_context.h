// The device-status host's context, handed to the cooperation plug-in: its
// delegate-task thread, its device manager and its timer thread.
#ifndef MIVO_PLATFORM_DEVICE_STATUS_I_CONTEXT_H
#define MIVO_PLATFORM_DEVICE_STATUS_I_CONTEXT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

using DTaskCallback = std::function<int32_t()>;

class IDelegateTasks {
public:
    virtual ~IDelegateTasks() = default;
    // Queues callback for the host's delegate-task thread: 0 when queued,
    // non-zero for an empty callback or a host that is shutting down.
    virtual int32_t PostAsyncTask(DTaskCallback callback) = 0;
};

// One input device as the host knows it.
class IDevice {
public:
    virtual ~IDevice() = default;
    virtual int32_t GetId() const = 0;
    // A text for logs only.
    virtual std::string GetDescription() const = 0;
    virtual std::string GetName() const = 0;
    virtual int32_t GetProduct() const = 0;
    virtual int32_t GetVendor() const = 0;
    virtual std::string GetPhys() const = 0;
    virtual std::string GetUniq() const = 0;
    virtual int32_t GetKeyboardType() const = 0;
    virtual bool IsPointerDevice() const = 0;
    virtual bool IsKeyboard() const = 0;
};

class IDeviceObserver {
public:
    virtual ~IDeviceObserver() = default;
    virtual void OnDeviceAdded(std::shared_ptr<IDevice> device) = 0;
    virtual void OnDeviceRemoved(std::shared_ptr<IDevice> device) = 0;
};

class IDeviceManager {
public:
    virtual ~IDeviceManager() = default;
    // The host keeps only the weak reference: an observer that is gone is
    // skipped and forgotten. Adding one twice keeps one entry. 0, or -1
    // for an expired reference.
    virtual int32_t AddDeviceObserver(std::weak_ptr<IDeviceObserver> observer) = 0;
    virtual void RemoveDeviceObserver(std::weak_ptr<IDeviceObserver> observer) = 0;
    // Replays the devices present now to this observer as OnDeviceAdded
    // calls, in id order, so an observer added late catches up; -1 for an
    // expired reference.
    virtual int32_t RetriggerHotplug(std::weak_ptr<IDeviceObserver> observer) = 0;
};

class ITimerManager {
public:
    virtual ~ITimerManager() = default;
    // Runs callback on the host's timer thread every intervalMs, repeatCount
    // times. The id (>= 0) names the timer for RemoveTimer; negative for an
    // empty callback, a negative interval, a repeat count below 1 or a host
    // that is shutting down.
    virtual int32_t AddTimer(int32_t intervalMs, int32_t repeatCount, std::function<void()> callback) = 0;
    // Stops further runs of the timer: 0, or -1 for an unknown id. It does
    // not wait for a run in progress, so a handler may remove its own timer
    // or one whose handler takes a lock the caller holds.
    virtual int32_t RemoveTimer(int32_t timerId) = 0;
};

class IContext {
public:
    virtual ~IContext() = default;
    virtual IDelegateTasks& GetDelegateTasks() = 0;
    virtual IDeviceManager& GetDeviceManager() = 0;
    virtual ITimerManager& GetTimerManager() = 0;
};

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
