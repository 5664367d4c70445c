// Stackful coroutines that run tasks, their stacks and the start, yield,
// wait and wake protocol of every blocking primitive.
#ifndef QRUN_CO_COROUTINE_H
#define QRUN_CO_COROUTINE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "co/co2_context.h"

namespace qrun {

class CPUEUTask;

constexpr uint64_t STACK_MAGIC = 0x7bcdabcdabcdabcdULL;
constexpr size_t COROUTINE_MAP_BYTES = 16777216;

enum class CoStatus : int32_t { CO_UNINITIALIZED = 0, CO_NOT_FINISH = 1, CO_RUNNING = 2 };
enum CoStackProtectType { CO_STACK_WEAK_PROTECT = 0, CO_STACK_STRONG_PROTECT = 1 };

using CoWaitPredicate = std::function<bool(CPUEUTask*)>;

constexpr unsigned CO_SPARE_STACKS = 32;
constexpr unsigned CO_STACK_BATCH = 16;

struct CoRoutineEnv {
    struct CoRoutine* current;
    // Stacks kept back from the pool: a worker whose task blocks needs a new
    // stack, and one a resumed task arrives on has one too many. Blocked
    // tasks resume on other workers, so stacks drift from worker to worker:
    // they go to and come from the pool CO_STACK_BATCH at a time, one hold
    // of its lock for each batch. Tasks that wait for their children hold
    // thousands of stacks at once and hand them back on other workers, so
    // the batches are large: with small ones every worker met the others
    // on the pool's lock and slept in the kernel there.
    struct CoRoutine* spares[CO_SPARE_STACKS];
    unsigned spareCount;
    co2_context workerCtx;
    const CoWaitPredicate* waitPredicate;
    // Sanitizer bookkeeping of the worker side of a switch.
    void* tsanWorkerFiber;
    void* asanFakeStack;
    const void* asanWorkerBottom;
    size_t asanWorkerSize;
};

struct CoRoutine {
    std::atomic<int32_t> status;
    CoRoutineEnv* env;
    CPUEUTask* task;
    co2_context ctx;
    uint64_t stackSize;
    void* tsanFiber;
    void* asanFakeStack;
    // Last header word, right below the lowest stack address: an overflow
    // overwrites it.
    uint64_t stackMagic;
    char stack[];
};

static_assert(offsetof(CoRoutine, stack) == offsetof(CoRoutine, stackMagic) + sizeof(uint64_t),
              "the magic word lies right below the stack");

struct CoStackAttr {
    static CoStackAttr* Instance();
    size_t size = 1048576;
    CoStackProtectType type = CO_STACK_WEAK_PROTECT;
};

// Chunks of size TSize carved from 16 MiB private anonymous mappings.
class QSimpleAllocator {
public:
    explicit QSimpleAllocator(size_t size);
    void* allocMem();
    void freeMem(void* chunk);
    // Up to count chunks into out under one hold of the lock; how many.
    size_t allocBatch(void** out, size_t count);
    void freeBatch(void* const* chunks, size_t count);
    void releaseMem();
    size_t ChunkSize() const { return tSize_; }

private:
    bool expand();
    size_t tSize_;
    std::mutex lock_;
    std::vector<void*> free_;
    int flags_;
};

void CoRoutineInstance(size_t size);
void* CoRoutineAllocMem(size_t size);
void CoRoutineFreeMem(void* co);
size_t CoRoutineAllocBatch(size_t size, void** out, size_t count);
void CoRoutineFreeBatch(void* const* chunks, size_t count);
void CoRoutineReleaseMem();

// The calling thread's coroutine environment (re-read after every switch).
CoRoutineEnv* GetCoEnv();

void CoStart(CPUEUTask* task);
void CoYield();
void CoWait(const CoWaitPredicate& pred);
void CoWake(CPUEUTask* task, bool timeOut);
void CoStackFree();
void CoWorkerExit();

}  // namespace qrun

#endif
