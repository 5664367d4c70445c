// The kit's message pump: the loop a thread's scheduler (the pump's
// delegate) runs its work on. The kit's default waits on epoll with an
// eventfd for wake-ups and a timerfd for delayed work; a platform's pump can
// take its place before start-up (cef_kit::SetUiMessagePump).
#ifndef ENGINE_KIT_BASE_MESSAGE_PUMP_H
#define ENGINE_KIT_BASE_MESSAGE_PUMP_H

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace base {

class MessagePump {
public:
    // What the delegate reports after running ready work: the next delayed
    // run time as monotonic microseconds. 0 means more work is ready now,
    // kNoDelayedWork that nothing is waiting.
    struct NextWorkInfo {
        static constexpr int64_t kReadyNow = 0;
        static constexpr int64_t kNoDelayedWork = std::numeric_limits<int64_t>::max();
        int64_t delayed_run_time = kNoDelayedWork;
        bool is_immediate() const { return delayed_run_time == kReadyNow; }
    };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        // Runs ready work; returns when the next work is due.
        virtual NextWorkInfo DoWork() = 0;
        // Called once the thread has nothing ready; the result is unused.
        virtual bool DoIdleWork() { return false; }
    };

    virtual ~MessagePump() = default;
    // Runs the delegate's work until the matching Quit. Runs nest: a Run
    // inside a task is ended by its own Quit, the outer one goes on.
    virtual void Run(Delegate* delegate) = 0;
    // Ends the innermost Run once the work in progress returns. Pump thread.
    virtual void Quit() = 0;
    // Any thread: makes Run call DoWork soon. Calls before the wake-up
    // coalesce into one DoWork.
    virtual void ScheduleWork() = 0;
    // Pump thread: makes Run call DoWork at the info's delayed run time.
    virtual void ScheduleDelayedWork(const NextWorkInfo& info) = 0;
    // Timer slack: the default keeps none.
    virtual void SetTimerSlack(int /*value*/) {}
    // A pump whose loop is the platform's (the thread's own event loop calls
    // into it) is attached to its delegate once instead of being run, and
    // answers true. The kit's pumps must be run: false.
    virtual bool Attach(Delegate* /*delegate*/) { return false; }
};

// The pump the kit uses when no platform pump was installed.
std::unique_ptr<MessagePump> CreateDefaultMessagePump();

// The UI thread's pump: made by the installed UI pump factory, else the
// default one. A platform installs its factory before start-up; the first
// installed factory stays (false for a later one).
using MessagePumpFactory = std::unique_ptr<MessagePump> (*)();
bool OverrideMessagePumpForUIFactory(MessagePumpFactory factory);
bool IsMessagePumpForUIFactoryOverridden();
std::unique_ptr<MessagePump> CreateMessagePumpForUI();
// Tests: forget the installed factory.
void ResetMessagePumpForUIFactoryForTesting();

// The default pump with descriptor watching, for threads that wait on
// sockets besides their tasks (the IPC layer's IO thread).
class MessagePumpEpoll : public MessagePump {
public:
    MessagePumpEpoll();
    ~MessagePumpEpoll() override;
    MessagePumpEpoll(const MessagePumpEpoll&) = delete;
    MessagePumpEpoll& operator=(const MessagePumpEpoll&) = delete;

    void Run(Delegate* delegate) override;
    void Quit() override;
    void ScheduleWork() override;
    void ScheduleDelayedWork(const NextWorkInfo& info) override;

    // Calls on_readable on the pump's thread while fd is readable (or hung
    // up). Returns false when epoll refuses the descriptor. Pump thread.
    bool WatchFileDescriptor(int fd, std::function<void()> on_readable);
    // Stops watching fd; safe from inside its own callback. Pump thread.
    void StopWatching(int fd);

private:
    void ArmTimer(int64_t run_time_us);

    int epoll_fd_ = -1;
    int wake_fd_ = -1;
    int timer_fd_ = -1;
    int run_depth_ = 0;
    int quit_depth_ = 0;
    int64_t armed_time_ = -1;
    std::unique_ptr<struct WatchTable> watches_;
};

// Monotonic clock in microseconds, the pump's time base.
int64_t MonotonicMicros();

}  // namespace base

#endif
