// The epoll and timerfd loop under Utils::Timer.
//
// EventDemultiplexer owns one epoll instance and the handlers registered
// with it; EventReactor drives it on one loop thread and owns the timer
// handlers; a TimerEventHandler is a timerfd whose expiry calls its timer
// callback once per wake-up (missed periods are not caught up).
#ifndef MIVO_BASE_EVENT_REACTOR_H
#define MIVO_BASE_EVENT_REACTOR_H

#include <sys/epoll.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "utils_errors.h"

namespace MIVO {
namespace Utils {

class EventReactor;

// Binds a descriptor and a read callback to a reactor. Must be owned by a
// shared pointer while registered: the demultiplexer shares ownership.
class EventHandler : public std::enable_shared_from_this<EventHandler> {
public:
    using Callback = std::function<void()>;

    static constexpr uint32_t NONE_EVENT = 0;
    static constexpr uint32_t READ_EVENT = 1;

    EventHandler(int fd, EventReactor* r);
    virtual ~EventHandler() = default;

    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;

    int GetHandle() const { return fd_; }
    uint32_t Events() const { return events_; }
    EventReactor* GetEventReactor() const { return reactor_; }

    void SetReadCallback(const Callback& readCallback) { readCallback_ = readCallback; }

    // Change the wanted events and register the change.
    void EnableRead();
    void DisableAll();
    void Update();

    // Runs the read callback when `events` (an epoll mask) holds EPOLLIN.
    void HandleEvents(uint32_t events);

protected:
    int fd_;
    uint32_t events_ = NONE_EVENT;
    EventReactor* reactor_;
    Callback readCallback_;
};

class TimerEventHandler : public EventHandler {
public:
    using TimerCallback = std::function<void(int timerFd)>;

    // A nonblocking CLOCK_MONOTONIC timerfd (fd -1 when that fails).
    TimerEventHandler(EventReactor* p, uint32_t timeout, bool once);
    // Closes the timerfd.
    ~TimerEventHandler() override;

    void SetTimerCallback(const TimerCallback& callback) { callback_ = callback; }

    // Arms the timerfd (absolute first expiry) and registers for read.
    uint32_t Initialize();
    // Unregisters (the demultiplexer drops its owner).
    void Uninitialize();
    // The read callback: consumes the expiry count and calls back once.
    void TimeOut();

private:
    bool once_;
    uint32_t interval_;
    TimerCallback callback_;
};

class EventDemultiplexer {
public:
    EventDemultiplexer();
    virtual ~EventDemultiplexer();

    EventDemultiplexer(const EventDemultiplexer&) = delete;
    EventDemultiplexer& operator=(const EventDemultiplexer&) = delete;

    // Recreates the epoll instance if it is closed; 0x10009 on failure.
    uint32_t StartUp();
    void CleanUp();

    // Adds, modifies or removes (events 0) the handler's registration.
    // 0x1000B when another handler holds the descriptor.
    uint32_t UpdateEventHandler(EventHandler* handler);

    // One wait and dispatch; callbacks run without the lock.
    void Polling(int timeout);

    // Size of the next wait's event array: 8 at first, doubled whenever a
    // wait fills it.
    int MaxEvents() const { return maxEvents_.load(); }

    static uint32_t Reactor2Epoll(uint32_t reactorEvent);
    static uint32_t Epoll2Reactor(uint32_t epollEvents);

private:
    uint32_t Update(int operation, EventHandler* handler);

    int epollFd_;
    std::atomic<int> maxEvents_;
    std::recursive_mutex mutex_;
    std::map<int, std::shared_ptr<EventHandler>> eventHandlers_;
};

class EventReactor {
public:
    using TimerCallback = std::function<void(int timerFd)>;

    EventReactor();
    virtual ~EventReactor();

    EventReactor(const EventReactor&) = delete;
    EventReactor& operator=(const EventReactor&) = delete;

    // On the loop thread: readies the demultiplexer.
    uint32_t SetUp();
    // Takes every timer out of epoll (the timers stay listed).
    void CleanUp();
    // Polls while ready and switched on, then clears ready.
    void RunLoop(int timeout);
    void SwitchOn() { switch_.store(true); }
    void SwitchOff() { switch_.store(false); }
    bool IsLoopReady() const { return loopReady_.load(); }
    bool IsSwitchedOn() const { return switch_.load(); }

    // Creates and arms a timer; on success stores its descriptor in timerFd.
    uint32_t ScheduleTimer(const TimerCallback& cb, uint32_t interval, int& timerFd, bool once);
    void CancelTimer(int timerFd);

    void UpdateEventHandler(EventHandler* handler);

private:
    std::atomic<bool> loopReady_{false};
    std::atomic<bool> switch_{false};
    std::unique_ptr<EventDemultiplexer> demux_;
    std::recursive_mutex mutex_;
    std::list<std::shared_ptr<TimerEventHandler>> timerEventHandlers_;
};

}  // namespace Utils
}  // namespace MIVO

#endif
