/*
 * Runs an epoll loop that alternates between the delegate's work and descriptor events. An eventfd
 * written by ScheduleWork ends a wait, a timerfd ends it when delayed work is due, and other
 * descriptors run the callbacks in the watch table. Runs may nest, with run_depth_ and quit_depth_
 * deciding which loop ends. The table has no lock, so callers must not change it while another
 * thread uses it. A separate factory slot can replace the pump made for UI use.
 */
#include "base/message_pump.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>

#include "base/logging.h"

namespace base {

struct WatchTable {
    std::map<int, std::shared_ptr<std::function<void()>>> callbacks;
};

int64_t MonotonicMicros()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds are truncated: 2 s and 5999 ns give 2000005.
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

MessagePumpEpoll::MessagePumpEpoll() : watches_(new WatchTable)
{
    epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    timer_fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    struct epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.fd = wake_fd_;
    bool ok = epoll_fd_ >= 0 && wake_fd_ >= 0 && timer_fd_ >= 0 &&
              ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &ev) == 0;
    ev.data.fd = timer_fd_;
    ok = ok && ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, timer_fd_, &ev) == 0;
    if (!ok) {
        LOG(FATAL) << "cannot set up the message pump";
    }
}

MessagePumpEpoll::~MessagePumpEpoll()
{
    ::close(timer_fd_);
    ::close(wake_fd_);
    ::close(epoll_fd_);
}

void MessagePumpEpoll::ArmTimer(int64_t run_time_us)
{
    // Saves a system call when this time is already set. Run resets armed_time_ once the timer has
    // fired, so the same time can be armed again.
    if (run_time_us == armed_time_) return;
    armed_time_ = run_time_us;
    struct itimerspec spec {};
    // A time in the past (or 0) must still fire: the smallest absolute time.
    int64_t t = run_time_us > 0 ? run_time_us : 1;
    // An all-zero it_value would disarm the timer. A time of 2500000 becomes 2 s and 500000000 ns.
    spec.it_value.tv_sec = t / 1000000;
    spec.it_value.tv_nsec = (t % 1000000) * 1000;
    ::timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void MessagePumpEpoll::ScheduleDelayedWork(const NextWorkInfo& info)
{
    if (info.delayed_run_time == NextWorkInfo::kNoDelayedWork) return;
    ArmTimer(info.delayed_run_time);
}

void MessagePumpEpoll::Run(Delegate* delegate)
{
    // A nested Run gets a higher depth, so a quit recorded for it leaves the outer loop's
    // condition true.
    const int depth = ++run_depth_;
    int immediate_streak = 0;
    constexpr int kMaxEvents = 16;
    struct epoll_event events[kMaxEvents];
    while (quit_depth_ < depth) {
        NextWorkInfo info = delegate->DoWork();
        // DoWork may have called Quit; going on could block in epoll_wait with nothing left to
        // wake it.
        if (quit_depth_ >= depth) break;
        int timeout;
        if (info.is_immediate()) {
            // Look at the descriptors now and then so that a stream of tasks
            // does not starve them.
            if (++immediate_streak < 8) continue;
            // Seven immediate results in a row go straight back to DoWork; the eighth polls
            // without blocking.
            timeout = 0;
        } else {
            delegate->DoIdleWork();
            if (quit_depth_ >= depth) break;
            if (info.delayed_run_time != NextWorkInfo::kNoDelayedWork) ArmTimer(info.delayed_run_time);
            timeout = -1;
        }
        immediate_streak = 0;
        // On failure, such as a signal interrupting the wait, n is -1: no event is handled and
        // DoWork runs again.
        int n = ::epoll_wait(epoll_fd_, events, kMaxEvents, timeout);
        for (int i = 0; i < n && quit_depth_ < depth; ++i) {
            int fd = events[i].data.fd;
            uint64_t value;
            if (fd == wake_fd_) {
                // Clears the counter, however many wakes it holds; left set, it would end every
                // later wait at once.
                ssize_t ignored = ::read(wake_fd_, &value, sizeof(value));
                (void)ignored;
            } else if (fd == timer_fd_) {
                ssize_t ignored = ::read(timer_fd_, &value, sizeof(value));
                (void)ignored;
                armed_time_ = -1;
            } else {
                // An earlier callback in this batch may have stopped watching fd.
                auto it = watches_->callbacks.find(fd);
                if (it == watches_->callbacks.end()) continue;
                // This reference keeps the function alive if it stops or replaces its own watch
                // while running.
                std::shared_ptr<std::function<void()>> callback = it->second;
                (*callback)();
            }
        }
    }
    // Only this run was quit; the one outside it goes on.
    if (quit_depth_ >= depth) quit_depth_ = 0;
    --run_depth_;
}

void MessagePumpEpoll::Quit()
{
    // Outside a run this does nothing, so it cannot end a later one.
    if (run_depth_ > 0) quit_depth_ = run_depth_;
}

void MessagePumpEpoll::ScheduleWork()
{
    // The counter holds the wake, so one sent before epoll_wait starts is not lost.
    uint64_t one = 1;
    ssize_t ignored = ::write(wake_fd_, &one, sizeof(one));
    (void)ignored;
}

bool MessagePumpEpoll::WatchFileDescriptor(int fd, std::function<void()> on_readable)
{
    if (fd < 0 || fd == wake_fd_ || fd == timer_fd_) {
        LOG(ERROR) << "cannot watch descriptor " << fd;
        return false;
    }
    struct epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    // Adding a descriptor that epoll already holds fails, so a repeated watch modifies it and
    // replaces the callback.
    bool known = watches_->callbacks.count(fd) != 0;
    if (::epoll_ctl(epoll_fd_, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) != 0) {
        LOG(ERROR) << "cannot watch descriptor " << fd << ": errno " << errno;
        return false;
    }
    watches_->callbacks[fd] = std::make_shared<std::function<void()>>(std::move(on_readable));
    return true;
}

void MessagePumpEpoll::StopWatching(int fd)
{
    if (watches_->callbacks.erase(fd) != 0) {
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    }
}

std::unique_ptr<MessagePump> CreateDefaultMessagePump()
{
    return std::make_unique<MessagePumpEpoll>();
}

namespace {
std::atomic<MessagePumpFactory> g_ui_factory{nullptr};
}

bool OverrideMessagePumpForUIFactory(MessagePumpFactory factory)
{
    MessagePumpFactory none = nullptr;
    // Only the first factory is installed; a null one, or a second one, returns false.
    return factory && g_ui_factory.compare_exchange_strong(none, factory);
}

bool IsMessagePumpForUIFactoryOverridden() { return g_ui_factory.load() != nullptr; }

std::unique_ptr<MessagePump> CreateMessagePumpForUI()
{
    // Loaded once, so a concurrent reset cannot turn it null between the test and the call.
    MessagePumpFactory factory = g_ui_factory.load();
    return factory ? factory() : CreateDefaultMessagePump();
}

void ResetMessagePumpForUIFactoryForTesting() { g_ui_factory.store(nullptr); }

}  // namespace base
