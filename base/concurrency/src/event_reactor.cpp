/*
 * Runs an epoll loop that fires timerfd timers. ScheduleTimer creates a handler, arms its
 * descriptor and enables reading, which passes through the reactor to the demultiplexer and into
 * epoll. RunLoop then polls, and each ready handler reads its descriptor and calls the timer
 * callback on the loop's thread. SetUp must come before each RunLoop, because the loop clears the
 * ready flag when it ends. Where both locks are needed, the reactor's is taken before the
 * demultiplexer's, and callbacks run with neither held by the polling code.
 */
#include "event_reactor.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "utils_log.h"

namespace MIVO {
namespace Utils {
namespace {

constexpr int EPOLL_INIT_EVENTS = 8;
constexpr uint32_t MILLI_TO_NANO = 1000000;
constexpr uint32_t MILLI_TO_BASE = 1000;
constexpr long NANO_TO_BASE = 1000000000;

}  // namespace

EventHandler::EventHandler(int fd, EventReactor* r) : fd_(fd), reactor_(r) {}

// Sets the wanted events and pushes them to epoll at once. The handler must already be owned by a
// shared_ptr, since registering it calls shared_from_this.
void EventHandler::EnableRead()
{
    events_ |= READ_EVENT;
    Update();
}

// An empty event set is the signal for the demultiplexer to drop the handler and take its
// descriptor out of epoll.
void EventHandler::DisableAll()
{
    events_ = NONE_EVENT;
    Update();
}

void EventHandler::Update()
{
    if (reactor_ != nullptr) {
        reactor_->UpdateEventHandler(this);
    }
}

void EventHandler::HandleEvents(uint32_t events)
{
    if ((events & EPOLLIN) != 0 && readCallback_) {
        readCallback_();
    }
}

// A constructor cannot report that timerfd_create failed, so fd_ may be -1 here and Initialize
// checks it. The descriptor is non-blocking, so a read without a pending expiration returns
// instead of stalling the loop.
TimerEventHandler::TimerEventHandler(EventReactor* p, uint32_t timeout, bool once)
    : EventHandler(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK), p), once_(once), interval_(timeout)
{
}

TimerEventHandler::~TimerEventHandler()
{
    if (fd_ != -1) {
        close(fd_);
        fd_ = -1;
    }
}

// Arms the timer and registers it for reading. This is kept out of the constructor because
// registration needs shared ownership, which does not exist until make_shared has finished.
uint32_t TimerEventHandler::Initialize()
{
    if (fd_ == -1) {
        UTILS_LOGE("TimerEventHandler::initialize failed.");
        return TIMER_ERR_INVALID_VALUE;
    }
    struct timespec now = {};
    if (clock_gettime(CLOCK_MONOTONIC, &now) == -1) {
        UTILS_LOGE("Failed clock_gettime.");
        return TIMER_ERR_DEAL_FAILED;
    }
    struct itimerspec newValue = {};
    // The first expiry is an absolute monotonic time. With 1500 ms at 10 s 700000000 ns, the sum
    // is 11 s 1200000000 ns, which the carry below turns into 12 s 200000000 ns. The carry is
    // needed because timerfd_settime rejects nanoseconds of 1000000000 or more.
    newValue.it_value.tv_sec = now.tv_sec + static_cast<time_t>(interval_ / MILLI_TO_BASE);
    newValue.it_value.tv_nsec = now.tv_nsec + static_cast<long>((interval_ % MILLI_TO_BASE) * MILLI_TO_NANO);
    if (newValue.it_value.tv_nsec >= NANO_TO_BASE) {
        newValue.it_value.tv_sec += 1;
        newValue.it_value.tv_nsec %= NANO_TO_BASE;
    }
    // For a once timer it_interval stays zero, which tells the kernel not to rearm it.
    if (!once_) {
        newValue.it_interval.tv_sec = static_cast<time_t>(interval_ / MILLI_TO_BASE);
        newValue.it_interval.tv_nsec = static_cast<long>((interval_ % MILLI_TO_BASE) * MILLI_TO_NANO);
    }
    if (timerfd_settime(fd_, TFD_TIMER_ABSTIME, &newValue, nullptr) == -1) {
        UTILS_LOGE("Failed in timerFd_settime");
        return TIMER_ERR_DEAL_FAILED;
    }
    // The raw this is held by the handler's own callback, so it cannot outlive the object. A
    // shared_ptr here would be a cycle and keep the handler alive for good.
    SetReadCallback([this] { TimeOut(); });
    EnableRead();
    return TIMER_ERR_OK;
}

// Only takes the timer out of epoll. The descriptor stays open and armed, so an expiry in the
// meantime is reported once reading is enabled again.
void TimerEventHandler::Uninitialize()
{
    DisableAll();
}

void TimerEventHandler::TimeOut()
{
    if (fd_ == -1) {
        UTILS_LOGE("timerFd_ is invalid.");
        return;
    }
    uint64_t expirations = 0;
    // Reading resets the expiration count; otherwise epoll would report the descriptor again on
    // every pass. Several periods missed by a busy loop arrive as one count and lead to one
    // callback.
    ssize_t n = read(fd_, &expirations, sizeof(expirations));
    if (n != static_cast<ssize_t>(sizeof(expirations))) {
        UTILS_LOGE("epoll_loop::on_timer() reads %{public}d bytes instead of 8.", static_cast<int>(n));
    }
    if (callback_) {
        callback_(fd_);
    }
}

EventDemultiplexer::EventDemultiplexer()
    : epollFd_(epoll_create1(EPOLL_CLOEXEC)), maxEvents_(EPOLL_INIT_EVENTS)
{
}

EventDemultiplexer::~EventDemultiplexer()
{
    CleanUp();
}

// The constructor already opens an epoll descriptor, so this opens one only when that failed or
// CleanUp closed it. Repeated calls are harmless.
uint32_t EventDemultiplexer::StartUp()
{
    if (epollFd_ >= 0) {
        return TIMER_ERR_OK;
    }
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    return epollFd_ >= 0 ? TIMER_ERR_OK : TIMER_ERR_BADF;
}

void EventDemultiplexer::CleanUp()
{
    if (epollFd_ != -1) {
        close(epollFd_);
        epollFd_ = -1;
    }
}

// Brings epoll in line with the handler's wanted events: an unknown descriptor is added, an empty
// event set removes it, and otherwise the registration is modified. The map holds a shared_ptr, so
// a registered handler stays alive.
uint32_t EventDemultiplexer::UpdateEventHandler(EventHandler* handler)
{
    if (handler == nullptr) {
        return TIMER_ERR_INVALID_VALUE;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = eventHandlers_.find(handler->GetHandle());
    if (it == eventHandlers_.end()) {
        if (handler->Events() == EventHandler::NONE_EVENT) {
            // Nothing registered, nothing to remove: a stale entry would
            // claim the descriptor for whoever gets its number next.
            return TIMER_ERR_OK;
        }
        eventHandlers_[handler->GetHandle()] = handler->shared_from_this();
        return Update(EPOLL_CTL_ADD, handler);
    }
    if (handler->Events() == EventHandler::NONE_EVENT) {
        std::shared_ptr<EventHandler> keep = it->second;  // outlive the call below
        eventHandlers_.erase(it);
        return Update(EPOLL_CTL_DEL, handler);
    }
    // The descriptor is already claimed by another handler, whose registration must not be
    // changed.
    if (it->second.get() != handler) {
        return TIMER_ERR_DEAL_FAILED;
    }
    return Update(EPOLL_CTL_MOD, handler);
}

uint32_t EventDemultiplexer::Update(int operation, EventHandler* handler)
{
    struct epoll_event event = {};
    event.events = Reactor2Epoll(handler->Events());
    event.data.fd = handler->GetHandle();
    if (epoll_ctl(epollFd_, operation, handler->GetHandle(), &event) != 0) {
        return TIMER_ERR_DEAL_FAILED;
    }
    return TIMER_ERR_OK;
}

// Runs one pass: waits up to timeout milliseconds, or without limit for -1, then dispatches what
// is ready. A timeout or an interrupting signal simply ends the pass, and RunLoop tests its flags
// before the next.
void EventDemultiplexer::Polling(int timeout)
{
    int maxEvents = maxEvents_.load();
    std::vector<struct epoll_event> events(static_cast<size_t>(maxEvents));
    int nfds = epoll_wait(epollFd_, events.data(), maxEvents, timeout);
    if (nfds == 0) {
        return;
    }
    if (nfds == -1) {
        if (errno != EINTR) {
            UTILS_LOGE("epoll_wait failed, errno %{public}d", errno);
        }
        return;
    }
    // Shared pointers are collected under the lock and called after it is released. Callbacks can
    // therefore add or cancel timers, and a handler cancelled during the pass is not destroyed
    // while it runs.
    std::vector<std::pair<std::shared_ptr<EventHandler>, uint32_t>> ready;
    ready.reserve(static_cast<size_t>(nfds));
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (int idx = 0; idx < nfds; ++idx) {
            const struct epoll_event& ev = events[static_cast<size_t>(idx)];
            // Looked up by descriptor rather than by a stored pointer, so a handler removed after
            // epoll_wait returned is skipped instead of dereferenced.
            auto it = eventHandlers_.find(ev.data.fd);
            if (it != eventHandlers_.end()) {
                uint32_t mask = ev.events;
                ready.emplace_back(it->second, mask);
            }
        }
    }
    for (auto& [handler, mask] : ready) {
        handler->HandleEvents(mask);
    }
    // A full array suggests that more was ready, so the next pass gets twice the room, for example
    // 16 after 8 of 8. Nothing is lost meanwhile: the registrations are level-triggered and epoll
    // reports the rest again.
    if (nfds == maxEvents) {
        maxEvents_.store(maxEvents * 2);
    }
}

uint32_t EventDemultiplexer::Reactor2Epoll(uint32_t reactorEvent)
{
    return (reactorEvent & EventHandler::READ_EVENT) != 0 ? (EPOLLIN | EPOLLPRI) : 0;
}

uint32_t EventDemultiplexer::Epoll2Reactor(uint32_t epollEvents)
{
    return (epollEvents & (EPOLLIN | EPOLLPRI | EPOLLRDHUP)) != 0 ? EventHandler::READ_EVENT : EventHandler::NONE_EVENT;
}

EventReactor::EventReactor() : demux_(new EventDemultiplexer()) {}

EventReactor::~EventReactor()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Drops only the reactor's references. The demultiplexer's map may still hold handlers,
        // and these go when it is destroyed below.
        timerEventHandlers_.clear();
    }
    demux_.reset();
}

uint32_t EventReactor::SetUp()
{
    if (demux_ == nullptr) {
        return TIMER_ERR_INVALID_VALUE;
    }
    uint32_t ret = demux_->StartUp();
    if (ret != TIMER_ERR_OK) {
        UTILS_LOGE("demultiplexer startUp failed.");
        return ret;
    }
    // A loop started again finds its timers taken out of epoll by the
    // previous CleanUp: put them back, or they would never fire again.
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (auto& handler : timerEventHandlers_) {
            // Handlers that still have reading enabled are registered already and need no second
            // update.
            if (handler->Events() == EventHandler::NONE_EVENT) {
                handler->EnableRead();
            }
        }
    }
    loopReady_.store(true);
    return TIMER_ERR_OK;
}

// Takes the timers out of epoll but keeps them in the list, which is what lets a later SetUp bring
// them back.
void EventReactor::CleanUp()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& handler : timerEventHandlers_) {
        handler->Uninitialize();
    }
}

void EventReactor::RunLoop(int timeout)
{
    if (demux_ == nullptr) {
        UTILS_LOGE("demultiplexer_ is nullptr.");
        return;
    }
    // The flags are tested between passes, so a cleared flag takes effect when the current wait
    // ends. With a timeout of -1 that needs some event to arrive.
    while (loopReady_.load() && switch_.load()) {
        demux_->Polling(timeout);
    }
    loopReady_.store(false);
}

uint32_t EventReactor::ScheduleTimer(const TimerCallback& cb, uint32_t interval, int& timerFd, bool once)
{
    // The lock must be recursive: Initialize enables reading, which comes back through
    // UpdateEventHandler and locks it again on this thread.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto handler = std::make_shared<TimerEventHandler>(this, interval, once);
    handler->SetTimerCallback(cb);
    uint32_t ret = handler->Initialize();
    if (ret == TIMER_ERR_OK) {
        // Written only on success. The descriptor number serves as the timer's key for CancelTimer
        // and is also what the callback receives.
        timerFd = handler->GetHandle();
        timerEventHandlers_.push_back(handler);
    }
    return ret;
}

void EventReactor::CancelTimer(int timerFd)
{
    // Declared before the lock so that it is destroyed after it: if this is the last reference,
    // the handler and its callback are freed with the mutex released.
    std::shared_ptr<TimerEventHandler> doomed;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto it = timerEventHandlers_.begin(); it != timerEventHandlers_.end(); ++it) {
        if ((*it)->GetHandle() == timerFd) {
            doomed = *it;
            // The descriptor leaves epoll while still open. Closing happens in the handler's
            // destructor, once a running pass has let go of it too.
            doomed->Uninitialize();
            timerEventHandlers_.erase(it);
            break;
        }
    }
}

void EventReactor::UpdateEventHandler(EventHandler* handler)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (handler == nullptr || handler->GetEventReactor() != this || demux_ == nullptr) {
        return;
    }
    if (demux_->UpdateEventHandler(handler) != TIMER_ERR_OK) {
        UTILS_LOGE("updateEventHandler failed.");
    }
}

}  // namespace Utils
}  // namespace MIVO
