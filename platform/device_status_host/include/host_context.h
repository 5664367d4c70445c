// The host's own context: a delegate-task thread, a timer thread and a
// device manager whose devices the host feeds in (from input_svc, or
// directly in tests).
#ifndef MIVO_PLATFORM_DEVICE_STATUS_HOST_CONTEXT_H
#define MIVO_PLATFORM_DEVICE_STATUS_HOST_CONTEXT_H

#include <condition_variable>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "i_context.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

// A device record with the ten attributes.
struct HostDeviceInfo {
    int32_t id = -1;
    std::string name;
    int32_t product = 0;
    int32_t vendor = 0;
    std::string phys;
    std::string uniq;
    int32_t keyboardType = 0;
    bool isPointer = false;
    bool isKeyboard = false;
};

class HostDevice : public IDevice {
public:
    explicit HostDevice(HostDeviceInfo info) : info_(std::move(info)) {}
    int32_t GetId() const override { return info_.id; }
    std::string GetDescription() const override;
    std::string GetName() const override { return info_.name; }
    int32_t GetProduct() const override { return info_.product; }
    int32_t GetVendor() const override { return info_.vendor; }
    std::string GetPhys() const override { return info_.phys; }
    std::string GetUniq() const override { return info_.uniq; }
    int32_t GetKeyboardType() const override { return info_.keyboardType; }
    bool IsPointerDevice() const override { return info_.isPointer; }
    bool IsKeyboard() const override { return info_.isKeyboard; }

private:
    HostDeviceInfo info_;
};

class DelegateTasks : public IDelegateTasks {
public:
    DelegateTasks();
    ~DelegateTasks() override;
    int32_t PostAsyncTask(DTaskCallback callback) override;
    // Stops the thread after the tasks already queued; later posts fail.
    // From a task, the thread ends once that task returns.
    void Stop();

private:
    void Loop();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<DTaskCallback> queue_;
    bool stop_ = false;
    std::thread thread_;
};

class TimerManager : public ITimerManager {
public:
    TimerManager();
    ~TimerManager() override;
    int32_t AddTimer(int32_t intervalMs, int32_t repeatCount, std::function<void()> callback) override;
    int32_t RemoveTimer(int32_t timerId) override;
    // Stops the thread; timers still set never run again. From a handler,
    // the thread ends once that handler returns.
    void Stop();

private:
    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::chrono::milliseconds interval;
        int32_t remaining;
        std::shared_ptr<std::function<void()>> callback;
    };
    void Loop();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<int32_t, Timer> timers_;
    // The time the thread sleeps until; min() while it is awake.
    std::chrono::steady_clock::time_point sleepsUntil_ = std::chrono::steady_clock::time_point::min();
    int32_t nextId_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

class DeviceManager : public IDeviceManager {
public:
    int32_t AddDeviceObserver(std::weak_ptr<IDeviceObserver> observer) override;
    void RemoveDeviceObserver(std::weak_ptr<IDeviceObserver> observer) override;
    int32_t RetriggerHotplug(std::weak_ptr<IDeviceObserver> observer) override;

    // The host's side: a device appears (replacing one of the same id) or
    // goes; observers hear of it on the calling thread, one change at a
    // time. RemoveDevice of an unknown id does nothing.
    void AddDevice(std::shared_ptr<IDevice> device);
    void RemoveDevice(int32_t id);
    std::vector<std::shared_ptr<IDevice>> GetDevices();

private:
    std::vector<std::shared_ptr<IDeviceObserver>> LiveObservers();

    // Held across a change and its notifications so observers see changes
    // in the order they happened.
    std::mutex changeMutex_;
    std::mutex mutex_;
    std::vector<std::weak_ptr<IDeviceObserver>> observers_;
    std::map<int32_t, std::shared_ptr<IDevice>> devices_;
};

// REQUIRES: not destroyed by one of its own tasks or timer handlers.
class HostContext : public IContext {
public:
    HostContext() = default;
    ~HostContext() override;
    IDelegateTasks& GetDelegateTasks() override { return tasks_; }
    IDeviceManager& GetDeviceManager() override { return devices_; }
    ITimerManager& GetTimerManager() override { return timers_; }
    DeviceManager& Devices() { return devices_; }
    // Stops both threads (tasks already queued still run).
    void Stop();

private:
    DelegateTasks tasks_;
    TimerManager timers_;
    DeviceManager devices_;
};

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
