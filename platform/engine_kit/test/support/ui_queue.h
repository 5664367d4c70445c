// A stand-in for the UI thread in connection tests: closures posted from
// any thread, run by the test's own thread when it asks.
#ifndef ENGINE_KIT_TEST_UI_QUEUE_H
#define ENGINE_KIT_TEST_UI_QUEUE_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace engine_kit_test {

class UiQueue {
public:
    void Post(std::function<void()> task)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        cv_.notify_all();
    }

    // Runs queued tasks until pred holds or timeout passes; returns pred().
    template <typename Pred>
    bool RunUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!cv_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) {
                    return pred();
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        return true;
    }

    void RunPending()
    {
        RunUntil([] { return false; }, std::chrono::milliseconds(0));
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace engine_kit_test

#endif
