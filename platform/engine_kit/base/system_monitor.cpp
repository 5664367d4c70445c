#include "base/system_monitor.h"

#include "base/logging.h"
#include "base/task.h"

namespace base {
namespace {
std::mutex g_mutex;
SystemMonitor* g_monitor = nullptr;
}  // namespace

SystemMonitor::SystemMonitor()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_monitor) LOG(ERROR) << "a second SystemMonitor replaces the first";
    g_monitor = this;
}

SystemMonitor::~SystemMonitor()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_monitor == this) g_monitor = nullptr;
}

SystemMonitor* SystemMonitor::Get()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_monitor;
}

void SystemMonitor::AddDevicesChangedObserver(DevicesChangedObserver* observer)
{
    std::shared_ptr<TaskRunner> runner = GetCurrentTaskRunner();
    if (!observer || !runner) {
        LOG(ERROR) << "devices observer needs a task runner";
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({observer, runner, std::make_shared<bool>(true)});
}

void SystemMonitor::RemoveDevicesChangedObserver(DevicesChangedObserver* observer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->observer == observer) {
            *it->alive = false;
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void SystemMonitor::ProcessDevicesChanged(DeviceType device_type)
{
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries = entries_;
    }
    for (const Entry& e : entries) {
        DevicesChangedObserver* observer = e.observer;
        std::shared_ptr<bool> alive = e.alive;
        e.runner->PostTask([observer, alive, device_type] {
            if (*alive) observer->OnDevicesChanged(device_type);
        });
    }
}

}  // namespace base
