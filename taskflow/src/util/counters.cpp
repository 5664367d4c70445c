#include "util/counters.h"

#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <mutex>

#include "task/bbox.h"

namespace {

constexpr size_t CACHE_LINE = 64;
enum CounterIndex { SUBMIT = 0, ENQUEUE, DONE, RUN, SWITCH, FINISH, WAKE, PENDING, COUNTER_NUM };

// Every task counts several events, on the submitter and on the workers:
// one shared line per counter made each count a transfer of that line
// between cores. Each thread counts in a shard of its own (threads share
// one only beyond SHARDS) and a read adds the shards up; the sums wrap as
// the single counters did.
constexpr unsigned SHARDS = 32;
struct alignas(CACHE_LINE) Shard {
    std::atomic<uint32_t> value[COUNTER_NUM];
};
Shard g_shards[SHARDS];
std::atomic<unsigned> g_nextShard{0};

inline void Count(CounterIndex index)
{
    thread_local Shard* shard = &g_shards[g_nextShard.fetch_add(1, std::memory_order_relaxed) % SHARDS];
    shard->value[index].fetch_add(1, std::memory_order_relaxed);
}

uint32_t Sum(CounterIndex index)
{
    uint32_t sum = 0;
    for (const Shard& shard : g_shards) {
        sum += shard.value[index].load(std::memory_order_relaxed);
    }
    return sum;
}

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
    Count(SUBMIT);
}
void TaskEnQueuCounterInc(void) { Count(ENQUEUE); }
void TaskDoneCounterInc(void) { Count(DONE); }
void TaskRunCounterInc(void) { Count(RUN); }
void TaskSwitchCounterInc(void) { Count(SWITCH); }
void TaskFinishCounterInc(void) { Count(FINISH); }
void TaskWakeCounterInc(void) { Count(WAKE); }
void TaskPendingCounterInc(void) { Count(PENDING); }

bool QRUNIsWork(void)
{
    uint32_t submitted = Sum(SUBMIT);
    return submitted != 0 && submitted != Sum(DONE);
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
    return {Sum(SUBMIT), Sum(ENQUEUE), Sum(DONE), Sum(RUN), Sum(SWITCH), Sum(FINISH), Sum(WAKE), Sum(PENDING)};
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
