// Stand-in for the platform event-runner library: named runners, each with
// one thread, and handlers that queue delayed tasks on them.
#ifndef MIVO_PLATFORM_EVENT_HANDLER_H
#define MIVO_PLATFORM_EVENT_HANDLER_H

#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MIVO {
namespace Ravelkit {

class EventQueue {
public:
    // Among tasks that are due, the lower value runs first.
    enum class Priority : uint32_t { IMMEDIATE = 0, HIGH = 1, LOW = 2, IDLE = 3 };
};

class EventRunner {
public:
    // A runner whose thread carries name (the kernel keeps its first 15
    // characters). The thread runs until the runner is destroyed; queued
    // tasks that are not due by then are dropped.
    static std::shared_ptr<EventRunner> Create(const std::string& name);
    ~EventRunner();
    EventRunner(const EventRunner&) = delete;
    EventRunner& operator=(const EventRunner&) = delete;

    const std::string& GetRunnerName() const { return name_; }
    bool Queue(std::function<void()> task, int64_t delayMs, EventQueue::Priority priority);

private:
    struct Entry {
        std::chrono::steady_clock::time_point due;
        uint32_t priority;
        uint64_t seq;
        std::function<void()> task;
    };
    // Shared with the thread, which may outlive the runner when a task
    // drops the last reference to it.
    struct State {
        std::string name;
        std::mutex mutex;
        std::condition_variable wake;
        std::vector<Entry> queue;
        uint64_t seq = 0;
        bool stop = false;
    };

    explicit EventRunner(std::string name);
    static void Loop(std::shared_ptr<State> state);

    std::string name_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

class EventHandler {
public:
    explicit EventHandler(std::shared_ptr<EventRunner> runner) : runner_(std::move(runner)) {}
    virtual ~EventHandler() = default;

    // Queues task to run delayTime ms from now; false without a runner.
    bool PostTask(const std::function<void()>& task, int64_t delayTime = 0,
                  EventQueue::Priority priority = EventQueue::Priority::LOW);
    bool PostTask(const std::function<void()>& task, const std::string& name, int64_t delayTime = 0,
                  EventQueue::Priority priority = EventQueue::Priority::LOW);
    std::shared_ptr<EventRunner> GetEventRunner() const { return runner_; }

private:
    std::shared_ptr<EventRunner> runner_;
};

}  // namespace Ravelkit
}  // namespace MIVO

#endif
