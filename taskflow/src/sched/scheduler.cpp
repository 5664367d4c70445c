#include "sched/scheduler.h"

#include <mutex>

#include "eu/execute_unit.h"
#include "eu/worker.h"
#include "eu/worker_manager.h"
#include "util/counters.h"
#include "util/qrun_log.h"
#include "util/trace.h"

namespace qrun {

void FIFOQueue::DrainIntake()
{
    LinkedList* top = intake_.top.exchange(nullptr, std::memory_order_acquire);
    if (top == nullptr) {
        return;
    }
    // Newest first: reverse it onto a chain ending at the list's head.
    LinkedList* first = &head_;
    LinkedList* last = nullptr;
    while (top != nullptr) {
        LinkedList* below = top->next;
        top->next = first;
        if (first != &head_) {
            first->prev = top;
        } else {
            last = top;
        }
        first = top;
        top = below;
    }
    LinkedList* tail = head_.prev;
    tail->next = first;
    first->prev = tail;
    head_.prev = last;
}

void* FIFOQueue::TakeHead()
{
    if (head_.next == &head_) {
        DrainIntake();
        if (head_.next == &head_) {
            return nullptr;
        }
    }
    LinkedList* node = head_.next;
    node->next->prev = &head_;
    head_.next = node->next;
    node->prev = nullptr;
    node->next = nullptr;
    if (LinkType(node) != 0) {
        // Pointing at itself marks an executor task as not queued.
        node->prev = node;
        node->next = node;
        return ExecutorFromLink(node);
    }
    return reinterpret_cast<WaitEntry*>(node)->task;
}

bool FIFOQueue::LockUnlessEmpty()
{
    // Pickers that find the queue empty leave without the lock, so those
    // that lose the race for the last task do not queue up behind it.
    for (int attempt = 0;; ++attempt) {
        if (count_.value.load(std::memory_order_relaxed) == 0) {
            return false;
        }
        // Looked at before the compare-and-swap, so that waiting pickers
        // read the lock's line instead of taking it from the holder.
        if (!pickLock_.is_locked() && pickLock_.try_lock()) {
            return true;
        }
        if (attempt == 64) {
            pickLock_.lock();
            return true;
        }
        for (int i = 0; i < 8; ++i) {
#if defined(__x86_64__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        }
    }
}

void* FIFOQueue::DeQueueImpl()
{
    void* task = nullptr;
    (void)DeQueueBatch(&task, 1, 0);
    return task;
}

int FIFOQueue::DeQueueBatch(void** out, int executing, int room)
{
    if (!LockUnlessEmpty()) {
        return 0;
    }
    std::lock_guard<fast_mutex> guard(pickLock_, std::adopt_lock);
    void* first = TakeHead();
    if (first == nullptr) {
        return 0;
    }
    out[0] = first;
    int taken = 1;
    if (executing >= 2) {
        // The count still holds the first task here.
        int share = (count_.value.load(std::memory_order_relaxed) - 1) / executing;
        int want = share - 1 < room ? share - 1 : room;
        while (taken <= want) {
            void* more = TakeHead();
            if (more == nullptr) {
                break;
            }
            out[taken++] = more;
        }
    }
    count_.value.fetch_sub(taken);
    return taken;
}

void FIFOQueue::EnQueueNodeImpl(LinkedList* node)
{
    // Counted first, so that the count never falls below the queued links,
    // and sequentially consistent: a worker counting itself asleep or done
    // spinning, then testing the count, and a submitter raising it, then
    // reading those counts, cannot both miss the other.
    count_.value.fetch_add(1);
    LinkedList* top = intake_.top.load(std::memory_order_relaxed);
    do {
        node->next = top;
    } while (!intake_.top.compare_exchange_weak(top, node, std::memory_order_release, std::memory_order_relaxed));
}

bool FIFOQueue::RemoveIfQueued(LinkedList* node)
{
    std::lock_guard<fast_mutex> guard(pickLock_);
    DrainIntake();
    if (!node->InList()) {
        return false;
    }
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->prev = nullptr;
    node->next = nullptr;
    count_.value.fetch_sub(1);
    return true;
}

namespace {
// The "R" mark, asking the tracing library once whether the tag is on:
// this runs for every enqueue.
void MarkEnqueued(int32_t id)
{
    TraceAdapter& adapter = TraceAdapter::Instance();
    if (adapter.finishAsyncTrace != nullptr && adapter.TagEnabled()) {
        adapter.finishAsyncTrace(QRUN_TRACE_TAG, "R", id);
    }
}
// A worker whose task is finishing runs the first task that finishing makes
// ready itself, through its priority slot: it is about to look for work
// anyway, so queueing the task globally and waking another worker for it
// would only add a sleep and a wake-up per task. Only the task's own QoS
// pool takes it, and only while the slot is free, so the tasks made ready
// after it keep their order in the global queue.
bool HandOffToSlot(CPUEUTask* task, int qos)
{
    ExecuteCtx* ctx = ExecuteCtx::Cur();
    if (ctx->priority_task_ptr == nullptr || ctx->qos != qos || ctx->task == nullptr ||
        ctx->task->state.curState != TaskState::EXITED) {
        return false;
    }
    void* expected = nullptr;
    return ctx->priority_task_ptr->compare_exchange_strong(expected, task, std::memory_order_relaxed);
}

// A running task's submission (or a task it wakes) goes to the tail of its
// worker's local queue, where the worker finds it after the running task
// without the global queue's lock; idle workers steal from there. Only the
// owner pushes, so a queue with room keeps it until the push. Full queues
// and other QoS pools go global as before.
bool CanPushToLocal(int qos)
{
    ExecuteCtx* ctx = ExecuteCtx::Cur();
    return ctx->localFifo != nullptr && ctx->qos == qos && ctx->task != nullptr &&
        ctx->task->state.curState == TaskState::RUNNING && ctx->localFifo->GetLength() < ctx->localFifo->GetCapacity();
}
}  // namespace

bool TaskScheduler::WakeupTask(CPUEUTask* task)
{
    MarkEnqueued(static_cast<int32_t>(task->gid));
    return WakeupTaskImpl(task);
}

bool TaskScheduler::WakeupNode(LinkedList* node)
{
    MarkEnqueued(static_cast<int32_t>(reinterpret_cast<uintptr_t>(ExecutorFromLink(node)) & 0x11111111));
    return WakeupNodeImpl(node);
}

template <>
SchedulerFactory& SchedulerFactory::Instance()
{
    static SchedulerFactory factory;
    return factory;
}

QRUNScheduler::InsCb& QRUNScheduler::Cb()
{
    static InsCb cb;
    return cb;
}

QRUNScheduler::QRUNScheduler()
{
    TaskState::ops[TaskState::READY] = [this](CPUEUTask* task) { return WakeupTask(task); };
    for (auto& s : schedulers_) {
        s = SchedulerFactory::Alloc();
    }
}

QRUNScheduler::~QRUNScheduler()
{
    for (auto& s : schedulers_) {
        SchedulerFactory::Free(s);
        s = nullptr;
    }
}

bool QRUNScheduler::WakeupTask(CPUEUTask* task)
{
    int qos = task->qos;
    if (qos == qrun_qos_inherit) {
        return false;
    }
    qos = QoSInside(qos);
    // Once queued the task may run and be freed on another worker: nothing
    // of it is read after that.
    unsigned long gid = static_cast<unsigned long>(task->gid);
    if (HandOffToSlot(task, qos)) {
        MarkEnqueued(static_cast<int32_t>(gid));
        QRUN_LOGD("qos[%d] task[%lu] entered q\n", qos, gid);
        return true;
    }
    WorkerManager* manager = ExecuteUnit::Instance().GetWorkerManager();
    if (CanPushToLocal(qos)) {
        MarkEnqueued(static_cast<int32_t>(gid));
        if (ExecuteCtx::Cur()->localFifo->PushTail(task) == 0) {
            QRUN_LOGD("qos[%d] task[%lu] entered q\n", qos, gid);
            manager->NotifyLocalSubmit(qos);
            return true;
        }
    }
    schedulers_[qos]->WakeupTask(task);
    QRUN_LOGD("qos[%d] task[%lu] entered q\n", qos, gid);
    manager->NotifyTaskAdded(qos);
    return true;
}

bool QRUNScheduler::InsertNode(LinkedList* node, int qos)
{
    if (qos == qrun_qos_inherit) {
        return false;
    }
    qos = QoSInside(qos);
    WorkerManager* manager = ExecuteUnit::Instance().GetWorkerManager();
    uint64_t type = LinkType(node);
    schedulers_[qos]->WakeupNode(node);
    if (type == qrun_executor_task_type_io) {
        manager->NotifyLocalTaskAdded(qos);
    } else {
        manager->NotifyTaskAdded(qos);
    }
    return true;
}

bool QRUNScheduler::RemoveNode(LinkedList* node, int qos)
{
    return schedulers_[QoSInside(qos)]->RemoveNodeImpl(node);
}

QRUNScheduler& SQRUNScheduler::Instance()
{
    static SQRUNScheduler scheduler;
    return scheduler;
}

void io_qrun_executor_task_func(qrun_executor_task* task, qrun_qos_t qos)
{
    (void)qos;
    auto* io = reinterpret_cast<qrun_executor_io_task*>(task);
    int32_t id = static_cast<int32_t>(reinterpret_cast<uintptr_t>(task) & 0x11111111);
    io->status.store(EXECUTOR_IO_EXECUTING);
    if (io->exec(io->data) == qrun_coroutine_ready) {
        TraceAsyncEnd("F", id);
        io->status.store(EXECUTOR_IO_FINISHED);
        if (io->destroy != nullptr) {
            io->destroy(io->data);
        }
        TaskDoneCounterInc();
        delete io;
        return;
    }
    TraceAsyncEnd("B", id);
    TaskPendingCounterInc();
    // A wake during exec only marked it: requeue it now. Once pending, a
    // waker owns the record and it must not be touched here again.
    uint32_t expected = EXECUTOR_IO_EXECUTING;
    if (!io->status.compare_exchange_strong(expected, EXECUTOR_IO_PENDING)) {
        EnqueueWokenCoroutine(io, true);
    }
}

}  // namespace qrun
