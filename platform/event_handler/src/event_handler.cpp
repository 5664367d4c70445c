#include "event_handler.h"

#include <pthread.h>

#include <algorithm>

namespace MIVO {
namespace Ravelkit {

std::shared_ptr<EventRunner> EventRunner::Create(const std::string& name)
{
    std::shared_ptr<EventRunner> runner(new EventRunner(name));
    runner->thread_ = std::thread([raw = runner.get()] { raw->Loop(); });
    return runner;
}

EventRunner::EventRunner(std::string name) : name_(std::move(name)) {}

EventRunner::~EventRunner()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

bool EventRunner::Queue(std::function<void()> task, int64_t delayMs, EventQueue::Priority priority)
{
    if (!task) {
        return false;
    }
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(delayMs, 0));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) {
            return false;
        }
        queue_.push_back(Entry{due, static_cast<uint32_t>(priority), seq_++, std::move(task)});
    }
    wake_.notify_all();
    return true;
}

void EventRunner::Loop()
{
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        auto now = std::chrono::steady_clock::now();
        auto next = queue_.end();
        auto earliest = std::chrono::steady_clock::time_point::max();
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            earliest = std::min(earliest, it->due);
            if (it->due <= now &&
                (next == queue_.end() || it->priority < next->priority ||
                 (it->priority == next->priority && it->seq < next->seq))) {
                next = it;
            }
        }
        if (next == queue_.end()) {
            if (queue_.empty()) {
                wake_.wait(lock);
            } else {
                wake_.wait_until(lock, earliest);
            }
            continue;
        }
        std::function<void()> task = std::move(next->task);
        queue_.erase(next);
        lock.unlock();
        task();
        lock.lock();
    }
}

bool EventHandler::PostTask(const std::function<void()>& task, int64_t delayTime, EventQueue::Priority priority)
{
    return runner_ != nullptr && runner_->Queue(task, delayTime, priority);
}

bool EventHandler::PostTask(const std::function<void()>& task, const std::string&, int64_t delayTime,
                            EventQueue::Priority priority)
{
    return PostTask(task, delayTime, priority);
}

}  // namespace Ravelkit
}  // namespace MIVO
