#include "util/counters.h"

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <condition_variable>
#include <mutex>

#include "task/bbox.h"

namespace {

constexpr size_t CACHE_LINE = 64;
enum CounterIndex { SUBMIT = 0, ENQUEUE, DONE, RUN, SWITCH, FINISH, WAKE, PENDING, COUNTER_NUM };

// Every task counts several events, on the submitter and on the workers:
// one shared line per counter made each count a transfer of that line
// between cores. Each thread counts in a shard of its own and a read adds
// the shards up; the sums wrap as the single counters did. A shard has one
// writer while its thread holds it, so a count is a load and a store: a
// locked add would also wait for every store before it (a task's record
// lines among them). Threads beyond SHARDS share the last shard with
// locked adds; an ended thread's shard is taken by the next new thread.
constexpr unsigned SHARDS = 64;
struct alignas(CACHE_LINE) Shard {
    std::atomic<uint32_t> value[COUNTER_NUM];
};
Shard g_shards[SHARDS + 1];
Shard* const g_sharedShard = &g_shards[SHARDS];
std::atomic<bool> g_shardTaken[SHARDS];

// Constant-initialised, so each access is one thread-pointer offset.
thread_local Shard* t_shard = nullptr;
thread_local bool t_shardOwned = false;

// Runs after the thread's C++ thread-local destructors, which may still
// count: from then on the thread counts in the shared shard.
void ReleaseShard(void* shard)
{
    t_shard = g_sharedShard;
    t_shardOwned = false;
    g_shardTaken[static_cast<Shard*>(shard) - g_shards].store(false, std::memory_order_release);
}

pthread_key_t ShardKey()
{
    static pthread_key_t key = [] {
        pthread_key_t made;
        if (pthread_key_create(&made, ReleaseShard) != 0) {
            abort();
        }
        return made;
    }();
    return key;
}

__attribute__((noinline)) void ClaimShard()
{
    t_shard = g_sharedShard;
    for (unsigned i = 0; i < SHARDS; ++i) {
        if (!g_shardTaken[i].load(std::memory_order_relaxed) &&
            !g_shardTaken[i].exchange(true, std::memory_order_acquire)) {
            if (pthread_setspecific(ShardKey(), &g_shards[i]) != 0) {
                g_shardTaken[i].store(false, std::memory_order_release);
                return;
            }
            t_shard = &g_shards[i];
            t_shardOwned = true;
            return;
        }
    }
}

inline void Count(CounterIndex index)
{
    if (__builtin_expect(t_shard == nullptr, 0)) {
        ClaimShard();
    }
    std::atomic<uint32_t>& value = t_shard->value[index];
    if (__builtin_expect(t_shardOwned, 1)) {
        value.store(value.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    } else {
        value.fetch_add(1, std::memory_order_relaxed);
    }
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
