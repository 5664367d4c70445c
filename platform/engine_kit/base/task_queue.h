// Tasks waiting for one thread: immediate ones in order, delayed ones by
// due time (equal times in posting order). Thread safe.
#ifndef ENGINE_KIT_BASE_TASK_QUEUE_H
#define ENGINE_KIT_BASE_TASK_QUEUE_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace base {

class TaskQueue {
public:
    using Clock = std::chrono::steady_clock;

    void Post(std::function<void()> task, int64_t delay_ms = 0)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Clock::time_point due = Clock::now() + std::chrono::milliseconds(delay_ms > 0 ? delay_ms : 0);
        tasks_.emplace(std::make_pair(due, sequence_++), std::move(task));
    }

    // Removes and returns the tasks due now, oldest first; *next_delay_ms is
    // the delay until the next remaining one, or -1.
    std::vector<std::function<void()>> TakeDue(int64_t* next_delay_ms)
    {
        std::vector<std::function<void()>> due;
        std::lock_guard<std::mutex> lock(mutex_);
        Clock::time_point now = Clock::now();
        while (!tasks_.empty() && tasks_.begin()->first.first <= now) {
            due.push_back(std::move(tasks_.begin()->second));
            tasks_.erase(tasks_.begin());
        }
        if (tasks_.empty()) {
            *next_delay_ms = -1;
        } else {
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(tasks_.begin()->first.first - now);
            *next_delay_ms = wait.count() + 1;
        }
        return due;
    }

    void Clear()
    {
        std::map<std::pair<Clock::time_point, uint64_t>, std::function<void()>> old;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            old.swap(tasks_);
        }
    }

private:
    std::mutex mutex_;
    uint64_t sequence_ = 0;
    std::map<std::pair<Clock::time_point, uint64_t>, std::function<void()>> tasks_;
};

}  // namespace base

#endif
