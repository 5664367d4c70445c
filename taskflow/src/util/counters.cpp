#include "util/counters.h"

#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <mutex>

#include "task/bbox.h"

namespace {

// A cache line each: the submitter and every worker write them all the time.
constexpr size_t CACHE_LINE = 64;
alignas(CACHE_LINE) std::atomic<uint32_t> g_submit{0};
alignas(CACHE_LINE) std::atomic<uint32_t> g_enqueue{0};
alignas(CACHE_LINE) std::atomic<uint32_t> g_done{0};
alignas(CACHE_LINE) std::atomic<uint32_t> g_run{0};
alignas(CACHE_LINE) std::atomic<uint32_t> g_switch{0};
alignas(CACHE_LINE) std::atomic<uint32_t> g_finish{0};
alignas(CACHE_LINE) std::atomic<uint32_t> g_wake{0};
alignas(CACHE_LINE) std::atomic<uint32_t> g_pending{0};
alignas(CACHE_LINE) std::atomic<uint32_t> g_dealingTid{0};

std::mutex& FreezeMutex()
{
    static std::mutex* lock = new std::mutex();
    return *lock;
}

std::condition_variable& FreezeCond()
{
    static std::condition_variable* cond = new std::condition_variable();
    return *cond;
}

}  // namespace

extern "C" {

void TaskSubmitCounterInc(void)
{
    // The black box is armed before the first task counts as outstanding.
    qrun::BBoxInit();
    g_submit.fetch_add(1, std::memory_order_relaxed);
}
void TaskEnQueuCounterInc(void) { g_enqueue.fetch_add(1, std::memory_order_relaxed); }
void TaskDoneCounterInc(void) { g_done.fetch_add(1, std::memory_order_relaxed); }
void TaskRunCounterInc(void) { g_run.fetch_add(1, std::memory_order_relaxed); }
void TaskSwitchCounterInc(void) { g_switch.fetch_add(1, std::memory_order_relaxed); }
void TaskFinishCounterInc(void) { g_finish.fetch_add(1, std::memory_order_relaxed); }
void TaskWakeCounterInc(void) { g_wake.fetch_add(1, std::memory_order_relaxed); }
void TaskPendingCounterInc(void) { g_pending.fetch_add(1, std::memory_order_relaxed); }

bool QRUNIsWork(void)
{
    uint32_t submitted = g_submit.load(std::memory_order_relaxed);
    return submitted != 0 && submitted != g_done.load(std::memory_order_relaxed);
}

unsigned int GetBboxEnableState(void)
{
    return g_dealingTid.load(std::memory_order_acquire);
}

void BboxFreeze(void)
{
    std::unique_lock<std::mutex> lock(FreezeMutex());
    FreezeCond().wait(lock, [] { return g_dealingTid.load(std::memory_order_acquire) == 0; });
}

}  // extern "C"

namespace qrun {

TaskCounters ReadTaskCounters()
{
    return {g_submit.load(), g_enqueue.load(), g_done.load(), g_run.load(),
            g_switch.load(), g_finish.load(), g_wake.load(), g_pending.load()};
}

void SetBboxDealingThread(uint32_t tid)
{
    {
        std::lock_guard<std::mutex> lock(FreezeMutex());
        g_dealingTid.store(tid, std::memory_order_release);
    }
    if (tid == 0) {
        FreezeCond().notify_all();
    }
}

}  // namespace qrun
