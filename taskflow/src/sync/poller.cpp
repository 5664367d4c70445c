/*
 * Waits on epoll for descriptors and timers, in two forms. A Poller, picked by QoS, is driven by
 * whoever calls PollOnce: it runs due timer callbacks or waits in epoll_wait, and an eventfd lets
 * other threads cut that wait short. Its timers move from timerMap_ to executedHandle_ as they
 * run, both under timerMutex_, which lets a stop or query wait for a running callback. IOPoller
 * has its own thread: WaitFdEvent parks tasks until their descriptor has an event, and the thread
 * then wakes them.
 */
#include "sync/poller.h"

#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <unordered_set>

#include "co/coroutine.h"
#include "sched/scheduler.h"
#include "util/qrun_log.h"
#include "util/trace.h"

namespace qrun {

namespace {

constexpr int WAIT_POLLING = 0;
constexpr int WAIT_AWAKE = 1;
constexpr int WAIT_DESTROYED = 2;

// The timer whose callback runs on this thread, so that a stop or query
// from inside it does not wait for itself.
thread_local const Poller* t_cbPoller = nullptr;
thread_local int t_cbHandle = -1;

// Handles stopped from inside their own callback, forgotten once it returns.
std::unordered_set<int>& ForgetOnReturn(const Poller* poller)
{
    // Keyed by poller because handles are counted per poller, so two pollers can give out the same
    // number.
    static thread_local std::unordered_map<const Poller*, std::unordered_set<int>> table;
    return table[poller];
}

// The timer's callback is running on this thread, so that waiting for it
// would never end.
bool InOwnCallback(const Poller* poller, int handle)
{
    return t_cbPoller == poller && t_cbHandle == handle;
}

}  // namespace

Poller::Poller()
{
    epFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeData_.fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    wakeData_.data = nullptr;
    wakeData_.cb = nullptr;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = &wakeData_;
    if (epFd_ < 0 || wakeData_.fd < 0 || epoll_ctl(epFd_, EPOLL_CTL_ADD, wakeData_.fd, &ev) < 0) {
        QRUN_LOGE("epoll_ctl add fd error: efd=%d, fd=%d, errorno=%d\n", epFd_, wakeData_.fd, errno);
        abort();
    }
}

Poller::~Poller()
{
    close(wakeData_.fd);
    close(epFd_);
    timerHandle_ = -1;
    mapMutex_.lock();
    wakeDataMap_.clear();
    delCntMap_.clear();
    mapMutex_.unlock();
    timerMutex_.lock();
    timerMap_.clear();
    executedHandle_.clear();
    timerMutex_.unlock();
    flag_.store(WAIT_DESTROYED);
}

void Poller::WriteEvent()
{
    // An eventfd adds writes up and one read clears them, so several wake-ups before a poll cost
    // one pass. A write refused because the counter is full leaves it readable.
    uint64_t one = 1;
    ssize_t n = write(wakeData_.fd, &one, sizeof(one));
    (void)n;
}

void Poller::WakeUp()
{
    WriteEvent();
}

int Poller::AddFdEvent(uint32_t events, int fd, void* data, FdCallback cb)
{
    auto* record = new (std::nothrow) WakeDataWithCb{fd, data, cb};
    if (record == nullptr) {
        return -1;
    }
    epoll_event ev{};
    ev.events = events;
    ev.data.ptr = record;
    if (epoll_ctl(epFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        QRUN_LOGE("epoll_ctl add fd error: efd=%d, fd=%d, errorno=%d\n", epFd_, fd, errno);
        delete record;
        return -1;
    }
    mapMutex_.lock();
    wakeDataMap_[fd].emplace_back(record);
    fdEmpty_.store(false, std::memory_order_release);
    mapMutex_.unlock();
    return 0;
}

int Poller::DelFdEvent(int fd)
{
    if (epoll_ctl(epFd_, EPOLL_CTL_DEL, fd, nullptr) != 0) {
        QRUN_LOGE("epoll_ctl del fd error: efd=%d, fd=%d, errorno=%d\n", epFd_, fd, errno);
        return -1;
    }
    mapMutex_.lock();
    // Only counted here, as a poll under way may already hold an event pointing at the record. The
    // write below makes a waiting poll return and run ReleaseFdWakeData after its callbacks.
    ++delCntMap_[fd];
    WriteEvent();
    mapMutex_.unlock();
    return 0;
}

void Poller::ReleaseFdWakeData()
{
    mapMutex_.lock();
    for (auto it = delCntMap_.begin(); it != delCntMap_.end();) {
        int fd = it->first;
        int del = it->second;
        auto found = wakeDataMap_.find(fd);
        int added = found == wakeDataMap_.end() ? 0 : static_cast<int>(found->second.size());
        if (added == del) {
            if (found != wakeDataMap_.end()) {
                wakeDataMap_.erase(found);
            }
            it = delCntMap_.erase(it);
        } else if (added == del + 1) {
            // Re-registered after the removals: only the newest record is live.
            for (int i = 0; i < del; ++i) {
                // Records stand in order of registration, so with three added and two removed the
                // two at the front are the stale ones.
                found->second.pop_front();
            }
            it = delCntMap_.erase(it);
        } else {
            QRUN_LOGE("fd=%d count unexpected, added num=%d, del num=%d\n", fd, added, del);
            ++it;
        }
    }
    fdEmpty_.store(wakeDataMap_.empty(), std::memory_order_release);
    mapMutex_.unlock();
}

int Poller::RegisterTimer(uint64_t timeout, void* data, TimerCallback cb)
{
    if (cb == nullptr || flag_.load() == WAIT_DESTROYED) {
        return -1;
    }
    timerMutex_.lock();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    // PollOnce does not set WAIT_POLLING when it finds no timers, so the first timer wakes it
    // whatever the flag says. Otherwise only a new earliest deadline matters, and only during a
    // wait: with 50 ms pending, 20 ms wakes the poller and 80 ms does not.
    bool wake = timerMap_.empty() || (deadline < timerMap_.begin()->first && flag_.load() == WAIT_POLLING);
    int handle = ++timerHandle_;
    timerMap_.emplace_hint(timerMap_.upper_bound(deadline), deadline, TimerDataWithCb{data, cb, handle});
    timerEmpty_.store(false, std::memory_order_release);
    if (wake) {
        WriteEvent();
    }
    timerMutex_.unlock();
    return handle;
}

// Returns 0 when the timer was cancelled or has run, -1 when the handle is unknown. If the
// callback is running on another thread this waits for it to end, so on return it is no longer
// running unless the call came from inside it.
int Poller::DeregisterTimer(int handle)
{
    if (flag_.load() == WAIT_DESTROYED) {
        return -1;
    }
    timerMutex_.lock();
    auto executed = executedHandle_.find(handle);
    if (executed != executedHandle_.end()) {
        if (executed->second == EXECUTING && InOwnCallback(this, handle)) {
            // The entry stays EXECUTING until the callback returns; ExecuteTimerCb then finds the
            // handle noted here and drops it.
            ForgetOnReturn(this).insert(handle);
            timerMutex_.unlock();
            return 0;
        }
        executed = AwaitExecuted(handle);
        if (executed != executedHandle_.end()) {
            executedHandle_.erase(executed);
        }
        timerMutex_.unlock();
        return 0;
    }
    int ret = -1;
    for (auto it = timerMap_.begin(); it != timerMap_.end(); ++it) {
        if (it->second.handle == handle) {
            bool earliest = it == timerMap_.begin();
            timerMap_.erase(it);
            // The waiting poll may have taken its timeout from this timer; waking it lets the next
            // pass use the new earliest.
            if (earliest && flag_.load() == WAIT_POLLING) {
                WriteEvent();
            }
            ret = 0;
            break;
        }
    }
    timerEmpty_.store(timerMap_.empty(), std::memory_order_release);
    timerMutex_.unlock();
    return ret;
}

// Returns 0 for a pending timer or one asking from its own callback, 1 once it has run and -1 for
// an unknown handle. Waits while the callback runs on another thread.
int Poller::GetTimerStatus(int handle)
{
    if (flag_.load() == WAIT_DESTROYED) {
        return -1;
    }
    timerMutex_.lock();
    for (const auto& entry : timerMap_) {
        if (entry.second.handle == handle) {
            timerMutex_.unlock();
            return 0;
        }
    }
    auto executed = executedHandle_.find(handle);
    if (executed == executedHandle_.end()) {
        timerMutex_.unlock();
        return -1;
    }
    if (executed->second == EXECUTING && InOwnCallback(this, handle)) {
        timerMutex_.unlock();
        return 0;
    }
    executed = AwaitExecuted(handle);
    int ret = executed == executedHandle_.end() ? -1 : 1;
    timerMutex_.unlock();
    return ret;
}

// Entered and left with timerMutex_ held. The handle is looked up again after each yield, as the
// old iterator may be invalid by then; end() means the handle is not, or no longer, recorded.
Poller::ExecutedMap::iterator Poller::AwaitExecuted(int handle)
{
    // The polling worker marks it executed under the lock: wait outside it.
    auto executed = executedHandle_.find(handle);
    while (executed != executedHandle_.end() && executed->second == EXECUTING) {
        timerMutex_.unlock();
        sched_yield();
        timerMutex_.lock();
        executed = executedHandle_.find(handle);
    }
    return executed;
}

// Entered with timerMutex_ held, left with it released. Everything due no later than the given
// timer runs, in deadline order: with deadlines 10, 10 and 12 and the first passed in, both 10s
// run and 12 stays.
void Poller::ExecuteTimerCb(TimerMap::iterator timer)
{
    std::vector<TimerDataWithCb> due;
    auto limit = timer->first;
    while (!timerMap_.empty() && timerMap_.begin()->first <= limit) {
        due.push_back(timerMap_.begin()->second);
        // Marked before the lock is released, so a stop or query cannot find the handle in neither
        // map.
        executedHandle_[timerMap_.begin()->second.handle] = EXECUTING;
        timerMap_.erase(timerMap_.begin());
    }
    timerEmpty_.store(timerMap_.empty(), std::memory_order_release);
    timerMutex_.unlock();
    for (const TimerDataWithCb& t : due) {
        t_cbPoller = this;
        t_cbHandle = t.handle;
        t.cb(t.data);
        t_cbPoller = nullptr;
        t_cbHandle = -1;
        timerMutex_.lock();
        auto& forget = ForgetOnReturn(this);
        if (forget.erase(t.handle) != 0) {
            executedHandle_.erase(t.handle);
        } else {
            executedHandle_[t.handle] = EXECUTED;
        }
        timerMutex_.unlock();
    }
}

PollerRet Poller::PollOnce(int timeout)
{
    int remembered = -1;
    int waitMs = timeout;
    timerMutex_.lock();
    if (!timerMap_.empty()) {
        auto first = timerMap_.begin();
        auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(first->first - std::chrono::steady_clock::now())
                .count();
        // The cast drops fractions, so 0.9 ms left counts as 0 and the timer runs now.
        // ExecuteTimerCb has released the lock by the time it returns.
        if (remaining <= 0) {
            ExecuteTimerCb(first);
            return RET_TIMER;
        }
        // Set under the lock: a timer registered before this was already in the map, and a
        // RegisterTimer that comes during the wait sees the flag.
        flag_.store(WAIT_POLLING);
        // Only an unlimited wait is shortened to the first timer: 250 ms remaining gives a waitMs
        // of 250. Any other timeout is used as passed, and running out then calls no timer.
        if (timeout == -1) {
            waitMs = static_cast<int>(remaining);
            // A handle rather than an iterator, because the map may change while the lock is
            // dropped.
            remembered = first->second.handle;
        }
    }
    timerMutex_.unlock();

    ++pollCount_;
    int n = epoll_wait(epFd_, events_, 1024, waitMs);
    flag_.store(WAIT_AWAKE);
    if (n < 0) {
        if (errno != EINTR) {
            QRUN_LOGE("epoll_wait error.\n");
        }
        return RET_NULL;
    }
    if (n == 0) {
        if (remembered < 0) {
            return RET_NULL;
        }
        timerMutex_.lock();
        for (auto it = timerMap_.begin(); it != timerMap_.end(); ++it) {
            if (it->second.handle == remembered) {
                ExecuteTimerCb(it);
                return RET_TIMER;
            }
        }
        timerMutex_.unlock();
        return RET_NULL;
    }
    for (int i = 0; i < n; ++i) {
        auto* record = static_cast<WakeDataWithCb*>(events_[i].data.ptr);
        if (record == &wakeData_) {
            uint64_t value = 0;
            ssize_t r = read(wakeData_.fd, &value, sizeof(value));
            (void)r;
            continue;
        }
        if (record->cb != nullptr) {
            record->cb(record->data, events_[i].events);
        }
    }
    // Comes after the loop, as events_ may hold records that a callback above has just removed.
    ReleaseFdWakeData();
    return RET_EPOLL;
}

PollerProxy& PollerProxy::Instance()
{
    // Workers may still poll while statics are destroyed at exit.
    static PollerProxy* proxy = new PollerProxy();
    return *proxy;
}

Poller& PollerProxy::GetPoller(int qos)
{
    int index = QoSInside(qos);
    // Negative values, -1 after the clamp, share the default class's poller; 9 is clamped to 5.
    return pollers_[index < 0 ? qrun_qos_default : index];
}

IOPoller& IOPoller::GetIOPoller()
{
    // Made by a waiting task, so it goes before the workers at exit.
    static IOPoller poller;
    return poller;
}

IOPoller::~IOPoller()
{
    // Stored before the write, so the woken thread sees it. The descriptors stay open until the
    // join because the thread still uses them.
    exit_.store(true);
    WakeUp();
    thread_.join();
    close(wakeFd_);
    close(epFd_);
}

IOPoller::IOPoller()
{
    epFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    // Real descriptors are never negative, so -1 marks the wake-up event.
    ev.data.fd = -1;
    if (epFd_ < 0 || wakeFd_ < 0 || epoll_ctl(epFd_, EPOLL_CTL_ADD, wakeFd_, &ev) < 0) {
        abort();
    }
    thread_ = std::thread([this] { RunForever(); });
}

void IOPoller::RunForever()
{
    SetupServiceThread("OS_QRUN_IO", __func__);
    while (!exit_.load()) {
        PollOnce(-1);
    }
}

void IOPoller::WakeUp()
{
    uint64_t one = 1;
    ssize_t n = write(wakeFd_, &one, sizeof(one));
    (void)n;
}

void IOPoller::PollOnce(int timeout)
{
    int n = epoll_wait(epFd_, events_, 32, timeout);
    if (n < 1) {
        if (n < 0 && errno != EINTR) {
            QRUN_LOGE("epoll_wait error: efd = %d, errorno= %d\n", epFd_, errno);
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        int fd = events_[i].data.fd;
        if (fd < 0) {
            uint64_t value = 0;
            ssize_t r = read(wakeFd_, &value, sizeof(value));
            (void)r;
            continue;
        }
        std::vector<CPUEUTask*> ready;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Watching ends at the first event, and the next wait adds the descriptor anew.
            // Removing it and taking the list under one hold of the lock keeps WaitFdEvent from
            // joining a list that has already been taken.
            if (epoll_ctl(epFd_, EPOLL_CTL_DEL, fd, nullptr) != 0) {
                QRUN_LOGI("epoll_ctl fd = %d errorno = %d\n", fd, errno);
                continue;
            }
            auto it = waiters_.find(fd);
            if (it != waiters_.end()) {
                ready.swap(it->second);
                waiters_.erase(it);
            }
        }
        for (CPUEUTask* task : ready) {
            CoWake(task, false);
        }
    }
}

void IOPoller::WaitFdEvent(int fd)
{
    CPUEUTask* task = this_task::ExecuteCtxTask();
    if (task == nullptr) {
        QRUN_LOGI("nonworker shall not call this fun.\n");
        return;
    }
    TraceInstant("QRBK[fd]|", task->gid);
    CoWait([this, fd](CPUEUTask* waiting) {
        IOPoller* self = this;
        int waitFd = fd;
        std::lock_guard<std::mutex> guard(self->lock_);
        auto& list = self->waiters_[waitFd];
        if (list.empty()) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = waitFd;
            if (epoll_ctl(self->epFd_, EPOLL_CTL_ADD, waitFd, &ev) != 0) {
                QRUN_LOGI("epoll_ctl add err:efd:=%d, fd=%d errorno = %d\n", self->epFd_, waitFd, errno);
                // Drops the empty list that operator[] just made. Returning false tells CoWait
                // that nothing was registered to wake the task.
                self->waiters_.erase(waitFd);
                return false;
            }
        }
        // A later waiter on a watched fd joins the list instead of failing.
        list.push_back(waiting);
        return true;
    });
}

void sync_io(int fd)
{
    // Tested before GetIOPoller, whose first call would start the polling thread for a caller that
    // cannot wait.
    if (this_task::ExecuteCtxTask() == nullptr) {
        QRUN_LOGI("nonworker shall not call this fun.\n");
        return;
    }
    IOPoller::GetIOPoller().WaitFdEvent(fd);
}

}  // namespace qrun
