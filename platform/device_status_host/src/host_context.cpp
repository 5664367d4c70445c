#include "host_context.h"

#include <pthread.h>

#include <algorithm>

#include "devicestatus_util.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

std::string HostDevice::GetDescription() const
{
    return StringPrintf("id:%d name:%s vendor:0x%04x product:0x%04x phys:%s uniq:%s kbtype:%d pointer:%d keyboard:%d",
                        info_.id, info_.name.c_str(), static_cast<unsigned>(info_.vendor),
                        static_cast<unsigned>(info_.product), info_.phys.c_str(), info_.uniq.c_str(),
                        info_.keyboardType, info_.isPointer, info_.isKeyboard);
}

DelegateTasks::DelegateTasks() : thread_(&DelegateTasks::Loop, this) {}

DelegateTasks::~DelegateTasks()
{
    Stop();
}

int32_t DelegateTasks::PostAsyncTask(DTaskCallback callback)
{
    if (!callback) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) {
            return -1;
        }
        queue_.push_back(std::move(callback));
    }
    wake_.notify_one();
    return 0;
}

void DelegateTasks::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    // Stopped from its own thread, the thread ends after the current work
    // and the destructor joins it.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void DelegateTasks::Loop()
{
    pthread_setname_np(pthread_self(), "coop_delegate");
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) {
            return;
        }
        DTaskCallback task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
}

TimerManager::TimerManager() : thread_(&TimerManager::Loop, this) {}

TimerManager::~TimerManager()
{
    Stop();
}

int32_t TimerManager::AddTimer(int32_t intervalMs, int32_t repeatCount, std::function<void()> callback)
{
    if (!callback || intervalMs < 0 || repeatCount < 1) {
        return -1;
    }
    std::chrono::milliseconds interval(intervalMs);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ || nextId_ == INT32_MAX) {
            return -1;
        }
        int32_t id = nextId_++;
        auto due = std::chrono::steady_clock::now() + interval;
        timers_[id] = Timer{due, interval, repeatCount, std::make_shared<std::function<void()>>(std::move(callback))};
        // The thread is woken only when this timer is due before the time
        // it sleeps until: the watch timers of most requests are removed
        // long before they are due, and each needless wake-up is a thread
        // switch on the request's path.
        if (due < sleepsUntil_) {
            wake_.notify_one();
        }
        return id;
    }
}

int32_t TimerManager::RemoveTimer(int32_t timerId)
{
    std::shared_ptr<std::function<void()>> released;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = timers_.find(timerId);
        if (found == timers_.end()) {
            return -1;
        }
        released = std::move(found->second.callback);
        timers_.erase(found);
    }
    // Not woken: at the removed timer's time the thread finds the next one.
    return 0;
}

void TimerManager::Stop()
{
    std::map<int32_t, Timer> released;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        released.swap(timers_);
    }
    wake_.notify_one();
    // Stopped from its own thread, the thread ends after the current work
    // and the destructor joins it.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void TimerManager::Loop()
{
    pthread_setname_np(pthread_self(), "coop_timer");
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (timers_.empty()) {
            sleepsUntil_ = std::chrono::steady_clock::time_point::max();
            wake_.wait(lock);
            sleepsUntil_ = std::chrono::steady_clock::time_point::min();
            continue;
        }
        auto next = std::min_element(timers_.begin(), timers_.end(),
                                     [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
        auto now = std::chrono::steady_clock::now();
        if (next->second.due > now) {
            // A copy: the timer may be removed while this waits.
            auto due = next->second.due;
            sleepsUntil_ = due;
            wake_.wait_until(lock, due);
            sleepsUntil_ = std::chrono::steady_clock::time_point::min();
            continue;
        }
        // The handler runs without the lock: it may add or remove timers,
        // its own included, and RemoveTimer never waits for it.
        std::shared_ptr<std::function<void()>> callback = next->second.callback;
        if (--next->second.remaining <= 0) {
            timers_.erase(next);
        } else {
            next->second.due = now + next->second.interval;
        }
        lock.unlock();
        (*callback)();
        callback.reset();
        lock.lock();
    }
}

std::vector<std::shared_ptr<IDeviceObserver>> DeviceManager::LiveObservers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<IDeviceObserver>> live;
    std::vector<std::weak_ptr<IDeviceObserver>> kept;
    for (const auto& weak : observers_) {
        if (auto observer = weak.lock()) {
            live.push_back(observer);
            kept.push_back(weak);
        }
    }
    observers_.swap(kept);
    return live;
}

int32_t DeviceManager::AddDeviceObserver(std::weak_ptr<IDeviceObserver> observer)
{
    auto strong = observer.lock();
    if (strong == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& weak : observers_) {
        if (weak.lock() == strong) {
            return 0;
        }
    }
    observers_.push_back(observer);
    return 0;
}

void DeviceManager::RemoveDeviceObserver(std::weak_ptr<IDeviceObserver> observer)
{
    auto strong = observer.lock();
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [&strong](const std::weak_ptr<IDeviceObserver>& weak) {
                                        auto held = weak.lock();
                                        return held == nullptr || held == strong;
                                    }),
                     observers_.end());
}

int32_t DeviceManager::RetriggerHotplug(std::weak_ptr<IDeviceObserver> observer)
{
    std::lock_guard<std::mutex> change(changeMutex_);
    auto strong = observer.lock();
    if (strong == nullptr) {
        return -1;
    }
    for (const auto& device : GetDevices()) {
        strong->OnDeviceAdded(device);
    }
    return 0;
}

void DeviceManager::AddDevice(std::shared_ptr<IDevice> device)
{
    if (device == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> change(changeMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        devices_[device->GetId()] = device;
    }
    for (const auto& observer : LiveObservers()) {
        observer->OnDeviceAdded(device);
    }
}

void DeviceManager::RemoveDevice(int32_t id)
{
    std::lock_guard<std::mutex> change(changeMutex_);
    std::shared_ptr<IDevice> device;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = devices_.find(id);
        if (found == devices_.end()) {
            return;
        }
        device = found->second;
        devices_.erase(found);
    }
    for (const auto& observer : LiveObservers()) {
        observer->OnDeviceRemoved(device);
    }
}

std::vector<std::shared_ptr<IDevice>> DeviceManager::GetDevices()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<IDevice>> devices;
    for (const auto& entry : devices_) {
        devices.push_back(entry.second);
    }
    return devices;
}

HostContext::~HostContext()
{
    Stop();
}

void HostContext::Stop()
{
    tasks_.Stop();
    timers_.Stop();
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
