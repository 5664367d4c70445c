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

// One task as a queued event: the callback, its name and where it was
// made. Handlers take events by pointer and own them once sent.
// Where an event was made, for traces.
struct Caller {
    const char* file = "";
    int line = 0;
    const char* function = "";
};

class InnerEvent {
public:
    using Callback = std::function<void()>;
    using Pointer = std::unique_ptr<InnerEvent>;

    static Pointer Get(const Callback& callback, const std::string& name = std::string(), Caller caller = Caller())
    {
        return Pointer(new InnerEvent(callback, name, caller));
    }
    const Callback& GetTaskCallback() const { return callback_; }
    const std::string& GetTaskName() const { return name_; }
    const Caller& GetCaller() const { return caller_; }

private:
    InnerEvent(Callback callback, std::string name, Caller caller)
        : callback_(std::move(callback)), name_(std::move(name)), caller_(caller)
    {
    }
    Callback callback_;
    std::string name_;
    Caller caller_;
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
    // owner and name label the task for Remove; a null task is refused.
    bool Queue(std::function<void()> task, int64_t delayMs, EventQueue::Priority priority,
               const void* owner = nullptr, const std::string& name = std::string());
    // Drops the queued (not yet running) tasks of owner named name.
    void Remove(const void* owner, const std::string& name);

private:
    struct Entry {
        std::chrono::steady_clock::time_point due;
        uint32_t priority;
        uint64_t seq;
        const void* owner;
        std::string name;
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
    // Queues the event's callback under its name; the event is consumed
    // (reset) whether or not the send succeeds. False for a null event or
    // callback, or without a runner.
    bool SendEvent(InnerEvent::Pointer& event, int64_t delayTime = 0,
                   EventQueue::Priority priority = EventQueue::Priority::LOW);
    // Drops this handler's queued tasks of that name; a running one ends
    // normally.
    void RemoveTask(const std::string& name);
    std::shared_ptr<EventRunner> GetEventRunner() const { return runner_; }

private:
    std::shared_ptr<EventRunner> runner_;
};

}  // namespace Ravelkit
}  // namespace MIVO

#endif
