#include "co/coroutine.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "task/bbox.h"
#include "task/task.h"
#include "util/counters.h"
#include "util/prefetch.h"
#include "util/qrun_log.h"
#include "util/spinning_lock.h"
#include "util/trace.h"

#if defined(__SANITIZE_ADDRESS__)
#define QRUN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QRUN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QRUN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QRUN_TSAN 1
#endif
#endif

#ifdef QRUN_ASAN
extern "C" void __sanitizer_start_switch_fiber(void** fakeStackSave, const void* bottom, size_t size);
extern "C" void __sanitizer_finish_switch_fiber(void* fakeStackSave, const void** bottomOld, size_t* sizeOld);
#endif
#ifdef QRUN_TSAN
extern "C" void* __tsan_get_current_fiber(void);
extern "C" void* __tsan_create_fiber(unsigned flags);
extern "C" void __tsan_switch_to_fiber(void* fiber, unsigned flags);
#endif

namespace qrun {

namespace {

thread_local CoRoutineEnv* g_CoThreadEnv = nullptr;
QSimpleAllocator* g_coAllocator = nullptr;
std::once_flag g_coAllocatorOnce;

size_t PageSize()
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

void ProtectGuardPage(CoRoutine* co, int prot)
{
    size_t page = PageSize();
    uintptr_t low = reinterpret_cast<uintptr_t>(co->stack);
    uintptr_t mp = (low + page - 1) & ~(page - 1);
    int ret = mprotect(reinterpret_cast<void*>(mp), page, prot);
    if (ret != 0) {
        int err = errno;
        printf("coroutine size:%lu, mp:0x%lx, page_size:%zu,result:%d,prot:%d, err:%d,%s.\n",
               static_cast<unsigned long>(sizeof(CoRoutine)), static_cast<unsigned long>(mp), page, ret, prot, err,
               strerror(err));
        abort();
    }
}

void ReturnChunk(CoRoutine* co)
{
    if (CoStackAttr::Instance()->type == CO_STACK_STRONG_PROTECT) {
        ProtectGuardPage(co, PROT_READ | PROT_WRITE);
    }
    CoRoutineFreeMem(co);
}

// A chunk fresh from the pool made a stack.
void InitChunk(CoRoutine* co)
{
    co->stackSize = g_coAllocator->ChunkSize() - sizeof(CoRoutine);
    co->stackMagic = STACK_MAGIC;
#ifdef QRUN_TSAN
    if (co->tsanFiber == nullptr) {
        co->tsanFiber = __tsan_create_fiber(0);
    }
#endif
    if (CoStackAttr::Instance()->type == CO_STACK_STRONG_PROTECT) {
        if (co->stackSize < 3 * PageSize()) {
            abort();
        }
        ProtectGuardPage(co, PROT_READ);
    }
}

// Spares sit unused while thousands of tasks wait on other stacks: the
// header and the top of the stack a new task starts on (where its first
// frames go) are cold by then. The next spare's are asked for as one is
// taken, to arrive while the task runs.
void PrefetchSpare(CoRoutine* co)
{
    constexpr size_t LINE = 64;
    constexpr size_t TOP_LINES = 4;
    const char* header = reinterpret_cast<const char*>(co);
    PrefetchLineForWrite(header);
    PrefetchLineForWrite(header + LINE);
    const char* top = header + g_coAllocator->ChunkSize();
    for (size_t i = 1; i <= TOP_LINES; ++i) {
        PrefetchLineForWrite(top - i * LINE);
    }
}

// A spare stack of this worker, a batch taken from the pool first when it
// has none; null when the pool can give none.
CoRoutine* TakeSpare(CoRoutineEnv* env)
{
    if (env->spareCount == 0) {
        void* chunks[CO_STACK_BATCH];
        size_t taken = CoRoutineAllocBatch(CoStackAttr::Instance()->size, chunks, CO_STACK_BATCH);
        for (size_t i = 0; i < taken; ++i) {
            auto* co = static_cast<CoRoutine*>(chunks[i]);
            InitChunk(co);
            env->spares[env->spareCount++] = co;
        }
        if (env->spareCount == 0) {
            return nullptr;
        }
    }
    CoRoutine* co = env->spares[--env->spareCount];
    if (env->spareCount != 0) {
        PrefetchSpare(env->spares[env->spareCount - 1]);
    }
    return co;
}

// Keeps a stack this worker no longer runs on, the oldest batch going back
// to the pool when the spares are full.
void KeepSpare(CoRoutineEnv* env, CoRoutine* co)
{
    if (env->spareCount == CO_SPARE_STACKS) {
        void* chunks[CO_STACK_BATCH];
        for (unsigned i = 0; i < CO_STACK_BATCH; ++i) {
            if (CoStackAttr::Instance()->type == CO_STACK_STRONG_PROTECT) {
                ProtectGuardPage(env->spares[i], PROT_READ | PROT_WRITE);
            }
            chunks[i] = env->spares[i];
        }
        CoRoutineFreeBatch(chunks, CO_STACK_BATCH);
        std::copy(env->spares + CO_STACK_BATCH, env->spares + CO_SPARE_STACKS, env->spares);
        env->spareCount -= CO_STACK_BATCH;
    }
    env->spares[env->spareCount++] = co;
}

// Worker side: switch into co and come back when it yields or finishes.
void SwitchToCoroutine(CoRoutineEnv* env, CoRoutine* co)
{
    if (co2_save_context(&env->workerCtx) == 0) {
#ifdef QRUN_TSAN
        env->tsanWorkerFiber = __tsan_get_current_fiber();
        __tsan_switch_to_fiber(co->tsanFiber, 0);
#endif
#ifdef QRUN_ASAN
        __sanitizer_start_switch_fiber(&env->asanFakeStack, co->stack, co->stackSize);
#endif
        co2_restore_context(&co->ctx);
    }
#ifdef QRUN_ASAN
    __sanitizer_finish_switch_fiber(env->asanFakeStack, nullptr, nullptr);
#endif
}

// Coroutine side, after landing on its stack.
inline void LandedOnCoroutine(CoRoutine* co)
{
#ifdef QRUN_ASAN
    __sanitizer_finish_switch_fiber(co->asanFakeStack, &co->env->asanWorkerBottom, &co->env->asanWorkerSize);
#else
    (void)co;
#endif
}

// Coroutine side: back to the worker that runs co. finished drops the
// coroutine's sanitizer state for good.
void SwitchToWorker(CoRoutine* co, bool finished)
{
    CoRoutineEnv* env = co->env;
    if (co2_save_context(&co->ctx) == 0) {
#ifdef QRUN_TSAN
        __tsan_switch_to_fiber(env->tsanWorkerFiber, 0);
#endif
#ifdef QRUN_ASAN
        __sanitizer_start_switch_fiber(finished ? nullptr : &co->asanFakeStack, env->asanWorkerBottom,
                                       env->asanWorkerSize);
#else
        (void)finished;
#endif
        co2_restore_context(&env->workerCtx);
    }
    // Resumed, possibly by another worker: co->env is that worker's now.
    LandedOnCoroutine(co);
}

void CoStackCheck(CoRoutine* co)
{
    if (co->stackMagic == STACK_MAGIC) {
        return;
    }
    uintptr_t end = reinterpret_cast<uintptr_t>(co->stack) + co->stackSize;
    uintptr_t sp = static_cast<uintptr_t>(co->ctx.regs[CO2_SP_INDEX]);
    QRUN_LOGE("sp offset:%lu.\n\n", static_cast<unsigned long>(end - sp));
    QRUN_LOGE("stack over flow, check local variable in you tasks or use api 'qrun_set_co_stack_attribute'.\n\n");
    abort();
}

void CoStartEntry(void* arg)
{
    CoRoutine* co = static_cast<CoRoutine*>(arg);
    LandedOnCoroutine(co);
    CPUEUTask* task = co->task;
    QRUN_LOGD("Execute func() task[%lu], name[%s]\n", static_cast<unsigned long>(task->gid), task->name.c_str());
    uint32_t expected = 0;
    qrun_function_header_t* header = task->Header();
    if (task->execState.compare_exchange_strong(expected, 1)) {
        header->exec(header);
    }
    if (header->destroy != nullptr) {
        header->destroy(header);
    }
    // The task may have moved to another worker while it ran.
    co = GetCoEnv()->current;
    task = co->task;
    TraceAsyncEnd("F", static_cast<int32_t>(task->gid));
    TaskState::OnTransition(TaskState::EXITED, task);
    // The stack stays this worker's: nothing waits on this store, so it need
    // not drain the record's writes as a sequentially consistent one does.
    co->status.store(static_cast<int32_t>(CoStatus::CO_UNINITIALIZED), std::memory_order_release);
    SwitchToWorker(co, true);
    abort();  // a finished coroutine is never resumed here
}

}  // namespace

CoStackAttr* CoStackAttr::Instance()
{
    static CoStackAttr attr;
    return &attr;
}

QSimpleAllocator::QSimpleAllocator(size_t size)
    : tSize_((size + PageSize() - 1) & ~(PageSize() - 1)), flags_(MAP_PRIVATE | MAP_ANONYMOUS)
{
    if (COROUTINE_MAP_BYTES % tSize_ != 0) {
        QRUN_LOGE("MmapSz is not divisible by TSize which may cause memory leak!\n");
    }
}

bool QSimpleAllocator::expand()
{
    void* map = mmap(nullptr, COROUTINE_MAP_BYTES, PROT_READ | PROT_WRITE, flags_, -1, 0);
    if (map == MAP_FAILED) {
        perror("mmap");
        return false;
    }
    char* base = static_cast<char*>(map);
    for (size_t off = 0; off + tSize_ <= COROUTINE_MAP_BYTES; off += tSize_) {
        free_.push_back(base + off);
    }
    return true;
}

void* QSimpleAllocator::allocMem()
{
    SpinningGuard guard(lock_);
    if (free_.empty() && !expand()) {
        return nullptr;
    }
    if (free_.empty()) {
        return nullptr;
    }
    void* chunk = free_.back();
    free_.pop_back();
    return chunk;
}

void QSimpleAllocator::freeMem(void* chunk)
{
    SpinningGuard guard(lock_);
    free_.push_back(chunk);
}

size_t QSimpleAllocator::allocBatch(void** out, size_t count)
{
    SpinningGuard guard(lock_);
    if (free_.empty() && !expand()) {
        return 0;
    }
    size_t taken = free_.size() < count ? free_.size() : count;
    for (size_t i = 0; i < taken; ++i) {
        out[i] = free_.back();
        free_.pop_back();
    }
    return taken;
}

void QSimpleAllocator::freeBatch(void* const* chunks, size_t count)
{
    SpinningGuard guard(lock_);
    free_.insert(free_.end(), chunks, chunks + count);
}

void QSimpleAllocator::releaseMem()
{
    std::lock_guard<std::mutex> guard(lock_);
    for (void* chunk : free_) {
        if (munmap(chunk, tSize_) != 0) {
            QRUN_LOGE_AS("release", "munmap failed with errno: %d\n", errno);
        }
    }
    free_.clear();
}

void CoRoutineInstance(size_t size)
{
    std::call_once(g_coAllocatorOnce, [size] { g_coAllocator = new QSimpleAllocator(size); });
}

void* CoRoutineAllocMem(size_t size)
{
    CoRoutineInstance(size);
    return g_coAllocator->allocMem();
}

void CoRoutineFreeMem(void* co)
{
    g_coAllocator->freeMem(co);
}

size_t CoRoutineAllocBatch(size_t size, void** out, size_t count)
{
    CoRoutineInstance(size);
    return g_coAllocator->allocBatch(out, count);
}

void CoRoutineFreeBatch(void* const* chunks, size_t count)
{
    g_coAllocator->freeBatch(chunks, count);
}

void CoRoutineReleaseMem()
{
    if (g_coAllocator != nullptr) {
        g_coAllocator->releaseMem();
    }
}

__attribute__((noinline)) CoRoutineEnv* GetCoEnv()
{
    asm volatile("" ::: "memory");
    if (g_CoThreadEnv == nullptr) {
        auto* env = static_cast<CoRoutineEnv*>(calloc(1, sizeof(CoRoutineEnv)));
        if (env == nullptr) {
            abort();
        }
        g_CoThreadEnv = env;
    }
    return g_CoThreadEnv;
}

void CoStart(CPUEUTask* task)
{
    if (task->coroutine != nullptr) {
        // The frames a resumed task returns through on its stack were last
        // touched when it yielded: asked for now, they arrive while the
        // switch is prepared.
        const char* sp = reinterpret_cast<const char*>(task->coroutine->ctx.regs[CO2_SP_INDEX]);
        __builtin_prefetch(sp, 0, 3);
        __builtin_prefetch(sp + 64, 0, 3);
        int32_t old = task->coroutine->status.exchange(static_cast<int32_t>(CoStatus::CO_RUNNING));
        if (old == static_cast<int32_t>(CoStatus::CO_RUNNING) && GetBboxEnableState() != 0) {
            LogErr("executed by worker suddenly, ignore backtrace\n");
            return;
        }
    }
    CoRoutineEnv* env = GetCoEnv();
    CoRoutine* co = task->coroutine;
    if (co != nullptr) {
        if (env->current != nullptr) {
            KeepSpare(env, env->current);
            env->current = nullptr;
        }
    } else if (env->current != nullptr) {
        co = env->current;
    } else {
        co = TakeSpare(env);
        if (co == nullptr) {
            abort();
        }
        // A spare belongs to this worker alone and is attached to no task:
        // no other thread reads or writes its status until a task names it,
        // which is published through a queue. A plain store does.
        co->status.store(static_cast<int32_t>(CoStatus::CO_UNINITIALIZED), std::memory_order_relaxed);
    }
    env->current = co;
    task->coroutine = co;
    co->task = task;
    co->env = env;
    if (co->status.load() == static_cast<int32_t>(CoStatus::CO_UNINITIALIZED)) {
        co2_init_context(&co->ctx, CoStartEntry, co, co->stack, co->stackSize);
    }
    TaskRunCounterInc();
    for (;;) {
        QRUN_LOGD("Costart task[%lu], name[%s]\n", static_cast<unsigned long>(task->gid), task->name.c_str());
        bool traced = TraceAdapter::TagOn();
        if (traced) {
            TraceBegin("QRUN::[" + task->name + "]|" + std::to_string(task->gid));
            if (co->status.load() == static_cast<int32_t>(CoStatus::CO_NOT_FINISH)) {
                for (const std::string& tag : task->traceTag) {
                    TraceBegin(tag);
                }
            }
            TraceAsyncEnd("Co", static_cast<int32_t>(task->gid));
        }
        SwitchToCoroutine(env, co);
        if (traced) {
            TraceEnd();
        }
        CoStackCheck(co);
        if (env->waitPredicate != nullptr) {
            const CoWaitPredicate* pred = env->waitPredicate;
            env->waitPredicate = nullptr;
            // Once the predicate says wait, a waker may run and free the task
            // elsewhere: the log line uses what was read before.
            uint64_t gid = task->gid;
            std::string name = LogLevel() >= QRUN_LOG_DEBUG ? task->name : std::string();
            if (!(*pred)(task)) {
                TraceInstant("QRWK|", task->gid);
                env->current = co;
                co->status.store(static_cast<int32_t>(CoStatus::CO_RUNNING));
                continue;
            }
            QRUN_LOGD("Cowait task[%lu], name[%s]\n", static_cast<unsigned long>(gid), name.c_str());
            TaskSwitchCounterInc();
            return;
        }
        TaskFinishCounterInc();
        return;
    }
}

void CoYield()
{
    CoRoutineEnv* env = GetCoEnv();
    CoRoutine* co = env->current;
    // Only the coroutine itself writes here: its task is made ready again
    // only after this switch, by the worker's wait predicate, and a worker
    // that resumes it sees this store through that hand-off.
    co->status.store(static_cast<int32_t>(CoStatus::CO_NOT_FINISH), std::memory_order_release);
    env->current = nullptr;
    CPUEUTask* task = co->task;
    if (TraceAdapter::TagOn()) {
        TraceAsyncEnd("Co", static_cast<int32_t>(task->gid));
        for (size_t i = 0; i < task->traceTag.size(); ++i) {
            TraceEnd();
        }
        TraceAsyncEnd("B", static_cast<int32_t>(task->gid));
    }
    SwitchToWorker(co, false);
    while (GetBboxEnableState() != 0) {
        if (GetBboxEnableState() != static_cast<unsigned int>(syscall(SYS_gettid))) {
            BboxFreeze();
            break;
        }
        // Resumed by the dump thread: log this task's stack and go back.
        backtrace(0);
        co->status.store(static_cast<int32_t>(CoStatus::CO_NOT_FINISH));
        GetCoEnv()->current = nullptr;
        SwitchToWorker(co, false);
    }
}

void CoWait(const CoWaitPredicate& pred)
{
    GetCoEnv()->waitPredicate = &pred;
    CoYield();
}

void CoWake(CPUEUTask* task, bool timeOut)
{
    if (task == nullptr) {
        QRUN_LOGE("task is nullptr\n");
        return;
    }
    QRUN_LOGD("Cowake task[%lu], name[%s], timeOut[%d]\n", static_cast<unsigned long>(task->gid), task->name.c_str(),
              timeOut);
    task->wokenByTimeout = timeOut;
    TraceInstant("QRWK|", task->gid);
    TaskState::OnTransition(TaskState::READY, task);
}

void CoStackFree()
{
    CoRoutineEnv* env = g_CoThreadEnv;
    if (env != nullptr && env->current != nullptr) {
        ReturnChunk(env->current);
        env->current = nullptr;
    }
    if (env != nullptr) {
        for (unsigned i = 0; i < env->spareCount; ++i) {
            ReturnChunk(env->spares[i]);
        }
        env->spareCount = 0;
    }
}

void CoWorkerExit()
{
    CoStackFree();
    free(g_CoThreadEnv);
    g_CoThreadEnv = nullptr;
}

}  // namespace qrun
