#include "sched/scheduler.h"

#include <sched.h>

#include <mutex>

#include "eu/execute_unit.h"
#include "eu/worker.h"
#include "eu/worker_manager.h"
#include "util/counters.h"
#include "util/prefetch.h"
#include "util/qrun_log.h"
#include "util/spinning_lock.h"
#include "util/trace.h"

namespace qrun {

FIFOQueue::Ring::Ring(uint64_t size)
    : mask(size - 1), shift(__builtin_ctzll(size)), slots(new std::atomic<uintptr_t>[size])
{
    // Lap 0 wants bit 0 clear: zero reads as not published.
    for (uint64_t i = 0; i < size; ++i) {
        slots[i].store(0, std::memory_order_relaxed);
    }
}

FIFOQueue::Ring::~Ring()
{
    delete[] slots;
    delete replaced;
}

FIFOQueue::~FIFOQueue()
{
    delete ring_.load(std::memory_order_relaxed);
}

void FIFOQueue::AwaitPublished(const Ring* ring, uint64_t end) const
{
    for (uint64_t t = head_.value.load(std::memory_order_relaxed); t != end; t = (t + 1) & TICKET_MASK) {
        // A push between its claim and its store; it takes no lock, so it
        // finishes unless descheduled.
        for (int spins = 0; ring->Get(t) == nullptr; ++spins) {
            if (spins < 64) {
                CpuRelax();
            } else {
                sched_yield();
            }
        }
    }
}

void* FIFOQueue::TakeHead()
{
    // The slot alone tells, so the tail's line stays with the submitters:
    // the slot at the tail holds the lap before's link.
    uint64_t head = head_.value.load(std::memory_order_relaxed);
    Ring* ring = ring_.load(std::memory_order_relaxed);
    LinkedList* node = ring->Get(head);
    if (node == nullptr) {
        // Claimed, not yet published: the tickets behind it wait for it, so
        // that the order of the claims is kept.
        return nullptr;
    }
    head_.value.store((head + 1) & TICKET_MASK);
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
        // The count only now and then while the lock looks free: waiting
        // pickers read the lock's line, not the tail the submitters write.
        if (!pickLock_.is_locked()) {
            if (attempt % 16 == 0 && Count() == 0) {
                return false;
            }
            if (pickLock_.try_lock()) {
                return true;
            }
        }
        if (attempt == 64) {
            pickLock_.lock();
            return true;
        }
        for (int i = 0; i < 8; ++i) {
            CpuRelax();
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
        // Queued after the first, claims not yet published included.
        uint64_t share64 = Count() / static_cast<uint64_t>(executing);
        int share = share64 > static_cast<uint64_t>(room) + 1 ? room + 1 : static_cast<int>(share64);
        int want = share - 1 < room ? share - 1 : room;
        while (taken <= want) {
            void* more = TakeHead();
            if (more == nullptr) {
                break;
            }
            out[taken++] = more;
        }
    }
    return taken;
}

namespace {
// The tail word a thread left at its last push and the head it last read,
// for one queue. A thread pushing to one queue in a row claims with one
// compare-and-swap on that guess, without first loading the tail's line,
// which the spinners keep shared; a wrong guess fails and hands back the
// word. Queues are told apart by an id never reused.
struct PushGuess {
    uint64_t queue = 0;
    uint64_t word = 0;
    uint64_t headSeen = 0;
};
thread_local PushGuess t_pushGuess;
std::atomic<uint64_t> g_nextQueueId{1};
}  // namespace

FIFOQueue::FIFOQueue() : id_(g_nextQueueId.fetch_add(1, std::memory_order_relaxed))
{
    ring_.store(new Ring(INITIAL_SLOTS), std::memory_order_relaxed);
}

void FIFOQueue::EnQueueNodeImpl(LinkedList* node)
{
    // The claim is the count's rise, sequentially consistent: a worker
    // counting itself asleep or done spinning, then testing the count, and
    // a submitter claiming, then reading those counts, cannot both miss the
    // other.
    PushGuess& guess = t_pushGuess;
    uint64_t word;
    uint64_t headSeen;
    if (guess.queue == id_) {
        word = guess.word;
        headSeen = guess.headSeen;
    } else {
        guess.queue = id_;
        word = tail_.word.load(std::memory_order_acquire);
        headSeen = head_.value.load();
    }
    for (;;) {
        if ((word & GROWING) != 0) {
            CpuRelax();
            word = tail_.word.load(std::memory_order_acquire);
            continue;
        }
        Ring* ring = ring_.load(std::memory_order_acquire);
        uint64_t ticket = Ticket(word);
        // A slot may still be empty for a claim a lap back not yet published,
        // so room is told by the head, read again only when the ticket is a
        // ring's length past the head last read.
        if (((ticket - headSeen) & TICKET_MASK) > ring->mask) {
            headSeen = head_.value.load();
            if (((ticket - headSeen) & TICKET_MASK) > ring->mask) {
                Grow(word);
                word = tail_.word.load(std::memory_order_acquire);
                continue;
            }
        }
        uint64_t next = word + (uint64_t{1} << TICKET_SHIFT);
        if (tail_.word.compare_exchange_weak(word, next)) {
            ring->Put(ticket, node);
            guess.word = next;
            guess.headSeen = headSeen;
            return;
        }
    }
}

void FIFOQueue::Grow(uint64_t seen)
{
    std::lock_guard<fast_mutex> guard(pickLock_);
    Ring* ring = ring_.load(std::memory_order_relaxed);
    // Picks may have made room before the lock was had, and claims go on
    // meanwhile: only a tail still full and unchanged is flagged.
    if (((Ticket(seen) - head_.value.load(std::memory_order_relaxed)) & TICKET_MASK) <= ring->mask) {
        return;
    }
    uint64_t expected = seen;
    if (!tail_.word.compare_exchange_strong(expected, seen | GROWING)) {
        return;
    }
    uint64_t end = Ticket(seen);
    AwaitPublished(ring, end);
    auto* grown = new Ring((ring->mask + 1) * 2);
    grown->replaced = ring;
    for (uint64_t t = head_.value.load(std::memory_order_relaxed); t != end; t = (t + 1) & TICKET_MASK) {
        grown->Put(t, ring->Get(t));
    }
    ring_.store(grown, std::memory_order_release);
    uint64_t generation = (seen + GENERATION_ONE) & GENERATION_MASK;
    tail_.word.store((seen & ~(GENERATION_MASK | GROWING)) | generation);
}

bool FIFOQueue::RemoveIfQueued(LinkedList* node)
{
    std::lock_guard<fast_mutex> guard(pickLock_);
    Ring* ring = ring_.load(std::memory_order_relaxed);
    uint64_t head = head_.value.load(std::memory_order_relaxed);
    uint64_t end = Ticket(tail_.word.load(std::memory_order_acquire));
    uint64_t found = end;
    for (uint64_t t = head; t != end; t = (t + 1) & TICKET_MASK) {
        if (ring->Get(t) == node) {
            found = t;
            break;
        }
    }
    if (found == end) {
        return false;
    }
    // The entries ahead of it move up one slot and the head follows, so the
    // order is kept and no slot a push may still fill is written.
    AwaitPublished(ring, found);
    for (uint64_t t = found; t != head; t = (t - 1) & TICKET_MASK) {
        ring->Put(t, ring->Get((t - 1) & TICKET_MASK));
    }
    // Reads as not published, for this ticket and the next lap's.
    ring->Put(head, nullptr);
    head_.value.store((head + 1) & TICKET_MASK);
    node->prev = nullptr;
    node->next = nullptr;
    return true;
}

namespace {
// The "R" mark of every enqueue.
void MarkEnqueued(int32_t id)
{
    TraceAsyncEnd("R", id);
}
// A worker whose task is finishing runs the first task that finishing makes
// ready itself, through its priority slot: it is about to look for work
// anyway, so queueing the task globally and waking another worker for it
// would only add a sleep and a wake-up per task. Only the task's own QoS
// pool takes it, and only while the slot is free, so the tasks made ready
// after it keep their order in the global queue.
bool HandOffToSlot(CPUEUTask* task, int qos, ExecuteCtx* ctx)
{
    if (ctx->priority_task_ptr == nullptr || ctx->qos != qos || ctx->task == nullptr ||
        ctx->task->state.curState != TaskState::EXITED) {
        return false;
    }
    // A task in the slot is this worker's next: the coroutine header it
    // resumes on (status and saved registers, two lines, last written
    // when it yielded long ago) is asked for now, while this task ends.
    if (task->coroutine != nullptr) {
        const char* co = reinterpret_cast<const char*>(task->coroutine);
        PrefetchLineForWrite(co);
        PrefetchLineForWrite(co + 64);
    }
    void* expected = nullptr;
    return ctx->priority_task_ptr->compare_exchange_strong(expected, task, std::memory_order_relaxed);
}

// A running task's submission (or a task it wakes) goes to the tail of its
// worker's local queue, where the worker finds it after the running task
// without the global queue's lock; idle workers steal from there. Only the
// owner pushes, so a queue with room keeps it until the push. Full queues
// and other QoS pools go global as before.
bool CanPushToLocal(int qos, const ExecuteCtx* ctx)
{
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
    auto wakeup = [](void* owner, CPUEUTask* task) { return static_cast<QRUNScheduler*>(owner)->WakeupTask(task); };
    TaskState::ops[TaskState::READY] = {wakeup, this};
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
    // Asked once: nothing below switches coroutines.
    ExecuteCtx* ctx = ExecuteCtx::Cur();
    if (HandOffToSlot(task, qos, ctx)) {
        MarkEnqueued(static_cast<int32_t>(gid));
        QRUN_LOGD("qos[%d] task[%lu] entered q\n", qos, gid);
        return true;
    }
    WorkerManager* manager = ExecuteUnit::Instance().GetWorkerManager();
    if (CanPushToLocal(qos, ctx)) {
        MarkEnqueued(static_cast<int32_t>(gid));
        if (ctx->localFifo->PushTail(task) == 0) {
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
