// Per-QoS pollers of file descriptors and timers, driven by the workers of
// their QoS, and the IO poller thread behind sync_io.
#ifndef QRUN_SYNC_POLLER_H
#define QRUN_SYNC_POLLER_H

#include <sys/epoll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "sync/sync.h"

namespace qrun {

enum PollerRet { RET_NULL = 0, RET_EPOLL = 1, RET_TIMER = 2 };
enum TimerStatus { EXECUTING = 0, EXECUTED = 1 };

class Poller {
public:
    using FdCallback = void (*)(void*, uint32_t);
    using TimerCallback = void (*)(void*);

    Poller();
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    int AddFdEvent(uint32_t events, int fd, void* data, FdCallback cb);
    int DelFdEvent(int fd);
    void WakeUp();
    int RegisterTimer(uint64_t timeout, void* data, TimerCallback cb);
    int DeregisterTimer(int handle);
    int GetTimerStatus(int handle);
    // Handles ready descriptors and due timers, waiting up to timeout ms
    // (-1: until the earliest timer or an event).
    PollerRet PollOnce(int timeout);
    bool DetermineEmptyMap() const
    {
        return fdEmpty_.load(std::memory_order_acquire) && timerEmpty_.load(std::memory_order_acquire);
    }
    bool HasRegistrations() const { return !DetermineEmptyMap(); }

private:
    struct WakeDataWithCb {
        int fd;
        void* data;
        FdCallback cb;
    };
    struct TimerDataWithCb {
        void* data;
        TimerCallback cb;
        int handle;
    };
    using TimerMap = std::multimap<std::chrono::steady_clock::time_point, TimerDataWithCb>;
    // Handle to TimerStatus of the timers taken off the list.
    using ExecutedMap = std::unordered_map<int, int>;

    void ReleaseFdWakeData();
    // Called with the timer lock held; returns with it released.
    void ExecuteTimerCb(TimerMap::iterator timer);
    void WriteEvent();
    // Called with the timer lock held, which it drops while it waits until
    // the handle's callback has returned; returns the handle's entry, or the
    // end when the handle was forgotten meanwhile.
    ExecutedMap::iterator AwaitExecuted(int handle);

    int epFd_;
    uint8_t pollCount_ = 0;
    int timerHandle_ = -1;
    std::atomic<int> flag_{1};
    WakeDataWithCb wakeData_;
    std::unordered_map<int, std::list<std::unique_ptr<WakeDataWithCb>>> wakeDataMap_;
    std::unordered_map<int, int> delCntMap_;
    ExecutedMap executedHandle_;
    TimerMap timerMap_;
    std::atomic<bool> fdEmpty_{true};
    std::atomic<bool> timerEmpty_{true};
    spin_mutex mapMutex_;
    spin_mutex timerMutex_;
    epoll_event events_[1024];
};

class PollerProxy {
public:
    static PollerProxy& Instance();
    Poller& GetPoller(int qos);

private:
    Poller pollers_[6];
};

class IOPoller {
public:
    static IOPoller& GetIOPoller();
    ~IOPoller();
    // Suspends the calling task until fd is readable; off-task returns.
    void WaitFdEvent(int fd);
    void WakeUp();
    static bool CasStrong(std::atomic<int>& a, int expected, int desired)
    {
        return a.compare_exchange_strong(expected, desired, std::memory_order_acq_rel);
    }

private:
    IOPoller();
    void RunForever();
    void PollOnce(int timeout);

    int epFd_;
    int wakeFd_;
    epoll_event events_[32];
    // Every task waiting for an fd: all of them resume when it is readable.
    std::mutex lock_;
    std::unordered_map<int, std::vector<CPUEUTask*>> waiters_;
    std::atomic<bool> exit_{false};
    std::thread thread_;
};

void sync_io(int fd);

}  // namespace qrun

#endif
