// Task-aware mutex and condition variable: a waiting task is switched out
// so that its worker runs other tasks; a waiting thread blocks.
#ifndef QRUN_SYNC_SYNC_H
#define QRUN_SYNC_SYNC_H

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "sync/delayed_worker.h"
#include "task/task.h"
#include "util/fast_mutex.h"

namespace qrun {

class spin_mutex {
public:
    void lock()
    {
        if (word_.exchange(1, std::memory_order_acquire) != 0) {
            lock_contended();
        }
    }
    void unlock() { word_.store(0, std::memory_order_release); }

private:
    void lock_contended()
    {
        for (;;) {
            while (word_.load(std::memory_order_relaxed) != 0) {
                sched_yield();
            }
            int expected = 0;
            if (word_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
                return;
            }
        }
    }
    std::atomic<int> word_{0};
};

constexpr int32_t WE_THREAD = 2;
enum WeStatus : int32_t { WE_FREE = 0, WE_NOTIFIED = 1, WE_TIMEOUT = 2, WE_TIMEOUT_DONE = 3 };

class WaitQueue;
struct WaitUntilEntry;

// Condition-variable queue link; prev and next are null when not queued.
struct WqNode {
    WqNode* prev = nullptr;
    WqNode* next = nullptr;
    WaitUntilEntry* self = nullptr;
};

struct WaitUntilEntry : WaitEntry {
    WaitUntilEntry() { qlink.self = this; }
    WqNode qlink;
    std::atomic<int32_t> status{WE_FREE};
    bool hasWaitTime = false;
    time_point_t tp;
    WaitQueue* wq = nullptr;
    std::mutex wl;
    std::condition_variable cv;
    // Set by the waker of a thread waiter, under wl.
    bool woken = false;
};

class mutexPrivate {
public:
    void init();
    void lock();
    bool try_lock();
    void unlock();
    // Queued waiters (tests and reports).
    size_t WaiterCount();

private:
    bool spin_lock(int32_t mark);
    void wait();
    void wake();
    std::atomic<int32_t> l;
    fast_mutex wlock;
    LinkedList list;
};

class RecursiveMutexPrivate {
public:
    void init();
    void lock();
    bool try_lock();
    void unlock();

private:
    static uint64_t Me();
    // Records me as the owner, once me holds the inner lock.
    void Own(uint64_t me);
    uint64_t owner;
    uint32_t count;
    fast_mutex guard;
    mutexPrivate mt;
};

class WaitQueue {
public:
    void init();
    void destroy();
    void SuspendAndWait(mutexPrivate* lk);
    // True when the deadline passed before a notifier came.
    bool SuspendAndWaitUntil(mutexPrivate* lk, time_point_t deadline);
    void NotifyOne();
    void NotifyAll();
    static bool WeTimeoutProc(WaitQueue* wq, WaitUntilEntry* we);

private:
    void Push(WaitUntilEntry* we);
    WaitUntilEntry* PopHead();
    static void Unlink(WaitUntilEntry* we);
    // Wakes one popped entry; false when the time-out owned it.
    bool Wake(WaitUntilEntry* we);
    bool WeNotifyProc(WaitUntilEntry* we);
    void ThreadWait(mutexPrivate* lk);
    bool ThreadWaitUntil(mutexPrivate* lk, time_point_t deadline);

    spin_mutex wqlock;
    WaitUntilEntry* whead;
};

}  // namespace qrun

#endif
