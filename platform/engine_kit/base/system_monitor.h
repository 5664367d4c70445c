// Process-wide system state changes (devices, power) told to observers on
// the sequences they were added on.
#ifndef ENGINE_KIT_BASE_SYSTEM_MONITOR_H
#define ENGINE_KIT_BASE_SYSTEM_MONITOR_H

#include <memory>
#include <mutex>
#include <vector>

namespace base {

class TaskRunner;

class SystemMonitor {
public:
    enum DeviceType { DEVTYPE_AUDIO, DEVTYPE_VIDEO_CAPTURE, DEVTYPE_UNKNOWN };

    class DevicesChangedObserver {
    public:
        virtual ~DevicesChangedObserver() = default;
        virtual void OnDevicesChanged(DeviceType device_type) = 0;
    };

    SystemMonitor();
    ~SystemMonitor();
    SystemMonitor(const SystemMonitor&) = delete;
    SystemMonitor& operator=(const SystemMonitor&) = delete;
    // The live monitor, or null.
    static SystemMonitor* Get();

    // The calling thread needs a task runner.
    void AddDevicesChangedObserver(DevicesChangedObserver* observer);
    void RemoveDevicesChangedObserver(DevicesChangedObserver* observer);
    // Any thread.
    void ProcessDevicesChanged(DeviceType device_type);

private:
    struct Entry {
        DevicesChangedObserver* observer;
        std::shared_ptr<TaskRunner> runner;
        std::shared_ptr<bool> alive;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace base

#endif
