/*
 * Runs the worker threads: each starts in WarpDispatch, publishes its tid and loops in Dispatch
 * until told to retire. The loop draws on the priority slot, the worker's own queue and the global
 * queue, then polls, steals and finally idles; tick decides when the global queue goes first.
 * RunTask passes a record to a registered executor function or starts its coroutine. The manager's
 * part is reached through the callbacks in ops, and code run by the worker finds its slot and
 * queue through ExecuteCtx::Cur().
 */
#include "eu/worker.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>

#include "co/coroutine.h"
#include "dfx/backtrace.h"
#include "qrun/sys_ext.h"
#include "sched/scheduler.h"
#include "util/counters.h"
#include "util/prefetch.h"
#include "util/qrun_log.h"
#include "util/trace.h"

namespace qrun {

namespace {
// Only its address matters: it equals no task pointer, so a comparison identifies the marker. It
// must not be run as a task.
const char g_markerStorage = 0;
std::atomic<uint32_t> g_workerSeq[QOS_NUM];
}  // namespace

void* const PRIORITY_SLOT_MARKER = const_cast<char*>(&g_markerStorage);

WorkerThread::WorkerThread(int qos) : qos_(qos)
{
    pthread_attr_init(&attr_);
}

WorkerThread::~WorkerThread()
{
    // A worker that retired through the manager has exited set by now; otherwise the stack of the
    // thread running this destructor is logged.
    if (!exited.load()) {
        MIVO::VuviewDFX::DfxDumpCatcher catcher;
        std::string stack;
        if (catcher.DumpCatch(getpid(), static_cast<int>(syscall(SYS_gettid)), stack, 256, false)) {
            std::istringstream lines(stack);
            std::string line;
            while (std::getline(lines, line)) {
                QRUN_LOGE("qrun callstack %{public}s\n", line.c_str());
            }
        }
    }
    Detach();
}

pid_t WorkerThread::Id() const
{
    pid_t value;
    while ((value = tid.load(std::memory_order_acquire)) < 0 && !exited.load(std::memory_order_acquire)) {
    }
    return value;
}

void WorkerThread::NativeConfig()
{
    tid.store(static_cast<pid_t>(syscall(SYS_gettid)), std::memory_order_release);
}

void WorkerThread::Detach()
{
    // Set before tid goes back to -1, so an Id() caller that reads this -1 also finds exited and
    // stops spinning.
    exited.store(true);
    // A positive tid marks a started thread not yet detached. After a failed pthread_create, or on
    // the destructor's second call after retirement, thread_ must not be used.
    if (tid.load() >= 1) {
        pthread_detach(thread_);
    } else {
        QRUN_LOGI("qos %d thread not joinable.\n", qos_);
    }
    tid.store(-1);
}

CPUWorker::CPUWorker(int qos, CpuWorkerOps&& workerOps, size_t stackSize)
    : WorkerThread(qos),
      ops(std::move(workerOps)),
      name_("OS_QRUN_" + std::to_string(qos) + "_" + std::to_string(g_workerSeq[qos].fetch_add(1)))
{
    localFifo.Init(LOCAL_QUEUE_CAPACITY);
    if (stackSize != 0) {
        int ret = pthread_attr_setstacksize(&attr_, stackSize);
        if (ret != 0) {
            QRUN_LOGE("worker stack size %zu refused (%d), default stack used\n", stackSize, ret);
        }
    }
    if (pthread_create(&thread_, &attr_, WarpDispatch, this) != 0) {
        exited.store(true);
    }
    pthread_attr_destroy(&attr_);
}

void* CPUWorker::WarpDispatch(void* worker)
{
    auto* self = static_cast<CPUWorker*>(worker);
    pthread_setname_np(pthread_self(), self->name_.c_str());
    self->NativeConfig();
    // The worker is destroyed by WorkerRetired at the end of Dispatch, so self must not be used
    // after this call.
    Dispatch(self);
    return nullptr;
}

void CPUWorker::WorkerSetup(CPUWorker* worker)
{
    SetThreadAttr(worker, worker->qos_);
}

void CPUWorker::SetThreadAttr(CPUWorker* worker, int qos)
{
    if (qos > qrun_qos_user_interactive) {
        return;
    }
    pid_t id = worker->Id();
    QRUNQosApplyForOther(static_cast<unsigned int>(qos), id);
    QRUN_LOGD("qos apply tid[%d] level[%d]\n\n", id, qos);
}

bool CPUWorker::LocalEmpty(CPUWorker* worker)
{
    return worker->priorityTask.load(std::memory_order_relaxed) == nullptr && worker->localFifo.GetLength() == 0;
}

// A task taken from the global queue starts a new run: the marker that
// ended the last run of the priority slot must not keep the tasks this one
// makes ready away from it.
void CPUWorker::ClearSlotMarker(CPUWorker* worker)
{
    void* marker = PRIORITY_SLOT_MARKER;
    // A compare-and-swap rather than a store, so a real task already in the slot stays there.
    worker->priorityTask.compare_exchange_strong(marker, nullptr, std::memory_order_relaxed);
}

void* CPUWorker::GetTask(CPUWorker* worker)
{
    // At tick 0 the global queue goes first, at ticks 1 to 59 the local work, and at 60 the global
    // queue again, so steady local work cannot starve it. The exchange also removes a marker,
    // which reopens the slot.
    if (worker->tick % worker->globalInterval != 0) {
        void* task = worker->priorityTask.exchange(nullptr, std::memory_order_relaxed);
        if (task != nullptr && task != PRIORITY_SLOT_MARKER) {
            return task;
        }
        return worker->localFifo.PopHead();
    }
    worker->tick = 0;
    void* task = worker->ops.PickUpTaskBatch(worker);
    if (task != nullptr) {
        ClearSlotMarker(worker);
        worker->ops.NotifyTaskPicked(worker);
    }
    return task;
}

void CPUWorker::Run(qrun_executor_task* task, int qos)
{
    TaskRunCounterInc();
    qrun_executor_task_func func = FuncManager::Instance()->getFunc(
        task->type == qrun_executor_task_type_io ? qrun_executor_task_type_io : qrun_executor_task_type_uv);
    if (func == nullptr) {
        QRUN_LOGE("Static func is nullptr\n");
        return;
    }
    int32_t id = static_cast<int32_t>(reinterpret_cast<uintptr_t>(task) & 0x11111111);
    // Sampled once, so TraceBegin and TraceEnd stay paired if the tag changes during func. The
    // type is copied as well, since the record is not read after func has had it.
    bool traced = TraceAdapter::Instance().TagEnabled();
    uint64_t type = task->type;
    if (traced) {
        TraceBegin("QRUN::[executor_task]|" + std::to_string(id));
    }
    func(task, qos);
    if (traced) {
        TraceEnd();
        if (type != qrun_executor_task_type_io) {
            TraceAsyncEnd("F", id);
        }
    }
    TaskFinishCounterInc();
}

void CPUWorker::RunTask(void* task, CPUWorker* worker, ExecuteCtx* ctx, CPUEUTask*& lastTask)
{
    // Bytes 16 to 23 tell the two record kinds apart: nonzero for an executor task, zero for a
    // coroutine task. Both layouts must keep to this.
    if (reinterpret_cast<const uint64_t*>(task)[2] != 0) {
        auto* exec = static_cast<qrun_executor_task*>(task);
        ctx->exec_task = exec;
        worker->curTask.store(task, std::memory_order_relaxed);
        Run(exec, worker->qos_);
        ctx->exec_task = nullptr;
        worker->curTask.store(nullptr, std::memory_order_relaxed);
        return;
    }
    auto* t = static_cast<CPUEUTask*>(task);
    QRUN_LOGD("EU pick task[%lu]\n", static_cast<unsigned long>(t->gid));
    RunTraceTag::Begin(TraceAdapter::Instance().AskTag());
    TaskState::OnTransition(TaskState::RUNNING, t);
    lastTask = t;
    ctx->task = t;
    worker->curTask.store(t, std::memory_order_relaxed);
    {
        ScopedTrace trace(2, "Run");
        CoStart(t);
    }
    RunTraceTag::End();
    worker->curTask.store(nullptr, std::memory_order_relaxed);
    ctx->task = nullptr;
}

void CPUWorker::Dispatch(CPUWorker* worker)
{
    ExecuteCtx* ctx = ExecuteCtx::Cur();
    ctx->priority_task_ptr = &worker->priorityTask;
    ctx->localFifo = &worker->localFifo;
    ctx->qos = worker->qos_;
    CPUEUTask* lastTask = nullptr;
    QRUN_LOGD("qos[%d] thread start succ\n", worker->qos_);
    for (;;) {
        QRUN_LOGD("task picking\n");
        void* task = GetTask(worker);
        worker->tick++;
        if (task != nullptr) {
            // Keeps polling alive under steady load: tick 51 of a cycle polls without waiting.
            if (worker->tick % POLL_INTERVAL == 0) {
                worker->ops.TryPoll(worker, 0);
            }
            // The next local task's record is asked for while this one runs:
            // the walk is breadth-first, so it was written long ago, often
            // on another core.
            if (void* next = worker->localFifo.PeekHead()) {
                PrefetchForWrite(next, TASK_RUN_BYTES);
            }
            RunTask(task, worker, ctx, lastTask);
            unsigned int i = 1;
            for (;;) {
                void* slot = worker->priorityTask.load(std::memory_order_relaxed);
                if (slot == nullptr || slot == PRIORITY_SLOT_MARKER) {
                    break;
                }
                // Updated before the run, so the task can leave a successor in an emptied slot.
                // With budget 10, ten slot tasks leave it null; the eleventh leaves the marker,
                // which ends this loop.
                worker->priorityTask.store(i > worker->budget ? PRIORITY_SLOT_MARKER : nullptr,
                                           std::memory_order_relaxed);
                RunTask(slot, worker, ctx, lastTask);
                ++i;
            }
            continue;
        }
        PollerRet ret = worker->ops.TryPoll(worker, 0);
        if (ret == RET_TIMER) {
            // Makes the next pass start at the global queue; RET_EPOLL leaves tick as it is.
            worker->tick = 0;
            continue;
        }
        if (ret == RET_EPOLL) {
            continue;
        }
        task = worker->ops.PickUpTaskBatch(worker);
        if (task != nullptr) {
            ClearSlotMarker(worker);
            worker->ops.NotifyTaskPicked(worker);
            RunTask(task, worker, ctx, lastTask);
            continue;
        }
        ret = worker->ops.TryPoll(worker, 0);
        if (ret == RET_TIMER) {
            worker->tick = 0;
            continue;
        }
        if (ret == RET_EPOLL) {
            continue;
        }
        if (worker->localFifo.GetLength() == 0) {
            worker->ops.StealTaskBatch(worker);
        }
        if (worker->priorityTask.load(std::memory_order_relaxed) != nullptr || worker->localFifo.GetLength() != 0) {
            // Sends the next GetTask to the local work just found; with 0 it would try the global
            // queue again.
            worker->tick = 1;
            continue;
        }
        // Polls without a time limit, but TryPoll returns at once when nothing is registered or
        // another worker holds the poller.
        ret = worker->ops.TryPoll(worker, -1);
        if (ret == RET_TIMER) {
            worker->tick = 0;
            continue;
        }
        if (ret == RET_EPOLL) {
            continue;
        }
        // May spin and then sleep. RETRY means work may have come; RETIRE that the wait ran out or
        // the manager is tearing down.
        WorkerAction action = worker->ops.WorkerIdleAction(worker);
        if (action == RETRY) {
            worker->tick = 0;
            continue;
        }
        if (action == RETIRE) {
            break;
        }
    }
    CoWorkerExit();
    QRUN_LOGD("ExecutionThread exited\n");
    worker->ops.WorkerRetired(worker);
}

__attribute__((noinline)) ExecuteCtx* ExecuteCtx::Cur()
{
    // noinline and the barrier keep callers from reusing a thread-local address across a switch,
    // after which a coroutine may be on another thread.
    thread_local ExecuteCtx ctx;
    asm volatile("" ::: "memory");
    return &ctx;
}

FuncManager::FuncManager()
{
    table_[qrun_executor_task_type_io] = nullptr;
    table_[qrun_executor_task_type_uv] = nullptr;
}

FuncManager* FuncManager::Instance()
{
    static FuncManager* manager = new FuncManager();  // used by workers until they retire
    return manager;
}

void FuncManager::insert(uint64_t type, qrun_executor_task_func func)
{
    std::lock_guard<std::mutex> guard(lock_);
    table_[type] = func;
}

qrun_executor_task_func FuncManager::getFunc(uint64_t type)
{
    // Lookups lock too, since an insert may rehash the map. Null means an unknown type or one with
    // no function registered yet.
    std::lock_guard<std::mutex> guard(lock_);
    auto it = table_.find(type);
    return it == table_.end() ? nullptr : it->second;
}

}  // namespace qrun
