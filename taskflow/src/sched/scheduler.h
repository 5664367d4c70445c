// Per-QoS global ready queues and the scheduler that feeds them.
#ifndef QRUN_SCHED_SCHEDULER_H
#define QRUN_SCHED_SCHEDULER_H

#include <atomic>
#include <cstdint>
#include <functional>

#include "qrun/type_def.h"
#include "task/task.h"
#include "util/fast_mutex.h"

namespace qrun {

constexpr int QOS_NUM = 6;

// Clamps a QoS built from a plain integer: negative -1, above 5 becomes 5.
inline int QoSInside(int qos)
{
    return qos < 0 ? qrun_qos_inherit : (qos > qrun_qos_user_interactive ? qrun_qos_user_interactive : qos);
}
// The C API's conversion: negative -1, above 5 the default class.
inline int QoSFromApi(int qos)
{
    return qos < 0 ? qrun_qos_inherit : (qos > qrun_qos_user_interactive ? qrun_qos_default : qos);
}

// The type word right before a ready-queue link: 0 for a task record.
inline uint64_t LinkType(const LinkedList* link)
{
    return *reinterpret_cast<const uint64_t*>(reinterpret_cast<const char*>(link) - sizeof(uint64_t));
}
inline qrun_executor_task* ExecutorFromLink(LinkedList* link)
{
    return reinterpret_cast<qrun_executor_task*>(reinterpret_cast<char*>(link) -
                                                 offsetof(qrun_executor_task, queueLink));
}
inline LinkedList* ExecutorLink(qrun_executor_task* task)
{
    return reinterpret_cast<LinkedList*>(&task->queueLink);
}

class RunQueue {
public:
    virtual ~RunQueue() = default;
    virtual void EnQueueImpl(CPUEUTask* task) = 0;
    virtual void* DeQueueImpl() = 0;
    virtual void EnQueueNodeImpl(LinkedList* node) = 0;
    virtual void RmQueueNodeImpl(LinkedList* node) = 0;
    virtual bool EmptyImpl() const = 0;
    virtual int SizeImpl() const = 0;
};

// Submitters claim a ticket (one compare-and-swap on the tail) and publish
// their link in the ticket's slot of a ring; they take no lock. Pickers,
// cancel and the visit take the queue's own short lock, which sleeping and
// waking workers never take, and serve tickets from the head. Tickets
// follow the order of the claims, so tasks made ready in order A, B, C
// leave in that order, across submitters too. A picker reads one slot a
// task and never the record behind it; the count is the tail less the
// head, so a push writes the tail's line and its slot's only. The ready
// list is a ring of links, not a linked list: a claim not yet published
// holds back the tickets behind it for as long as its store takes. A full
// ring doubles under the lock while claims wait.
class FIFOQueue final : public RunQueue {
public:
    FIFOQueue();
    ~FIFOQueue() override;
    FIFOQueue(const FIFOQueue&) = delete;
    FIFOQueue& operator=(const FIFOQueue&) = delete;
    void EnQueueImpl(CPUEUTask* task) override { EnQueueNodeImpl(&task->fq_we.node); }
    // A task record (type 0) or the executor task holding the link.
    void* DeQueueImpl() override;
    // Takes the head into out[0] and, when `executing` >= 2, up to
    // min(queued after it / executing - 1, room) more behind it, in queue
    // order, under one hold of the lock; returns how many. Leaves at once,
    // without the lock, while the queue is empty.
    int DeQueueBatch(void** out, int executing, int room);
    void EnQueueNodeImpl(LinkedList* node) override;
    void RmQueueNodeImpl(LinkedList* node) override { (void)RemoveIfQueued(node); }
    // Unlinks the node if it is queued here; false when it is not.
    bool RemoveIfQueued(LinkedList* node);
    // Counts claimed tickets whose link is not published yet too: a picker
    // that finds the head's slot still empty looks again.
    bool EmptyImpl() const override { return Count() == 0; }
    int SizeImpl() const override { return static_cast<int>(Count()); }
    // Visits the entries in queue order without removing them (task records
    // only).
    template <typename F>
    void ForEachTask(F&& visit)
    {
        std::lock_guard<fast_mutex> guard(pickLock_);
        Ring* ring = ring_.load(std::memory_order_relaxed);
        uint64_t end = Ticket(tail_.word.load());
        int i = 0;
        for (uint64_t t = head_.value.load(std::memory_order_relaxed); t != end; t = (t + 1) & TICKET_MASK) {
            LinkedList* node = ring->Get(t);
            if (node == nullptr) {
                continue;
            }
            if (LinkType(node) == 0) {
                visit(i, reinterpret_cast<const WaitEntry*>(node)->task);
            }
            ++i;
        }
    }

private:
    // The tail word: the next ticket above bit 16, the ring's generation in
    // bits 1 to 15 (a claim against a ring since replaced fails) and a flag
    // in bit 0 that holds claims while the ring grows.
    static constexpr uint64_t GROWING = 1;
    static constexpr uint64_t GENERATION_ONE = 2;
    static constexpr uint64_t GENERATION_MASK = 0xfffe;
    static constexpr int TICKET_SHIFT = 16;
    static constexpr uint64_t TICKET_MASK = (uint64_t{1} << (64 - TICKET_SHIFT)) - 1;
    static constexpr uint64_t INITIAL_SLOTS = 1024;
    static uint64_t Ticket(uint64_t word) { return word >> TICKET_SHIFT; }

    // A slot holds its link with the parity of the ticket's lap in bit 0,
    // so a picker tells a link published for its ticket from the one of the
    // lap before without emptying slots: the slots' lines are written by
    // the submitters only.
    struct Ring {
        // Internal to the library, as the rest of the ring.
        __attribute__((visibility("hidden"))) explicit Ring(uint64_t size);
        __attribute__((visibility("hidden"))) ~Ring();
        Ring(const Ring&) = delete;
        Ring& operator=(const Ring&) = delete;
        uint64_t Lap(uint64_t ticket) const { return (ticket >> shift) & 1; }
        // The link published for ticket, or null.
        LinkedList* Get(uint64_t ticket) const
        {
            uintptr_t value = slots[ticket & mask].load(std::memory_order_acquire);
            return (value & 1) == Lap(ticket) ? reinterpret_cast<LinkedList*>(value & ~uintptr_t{1}) : nullptr;
        }
        void Put(uint64_t ticket, const LinkedList* node)
        {
            slots[ticket & mask].store(reinterpret_cast<uintptr_t>(node) | Lap(ticket), std::memory_order_release);
        }
        uint64_t mask;
        int shift;
        std::atomic<uintptr_t>* slots;
        // The ring this one replaced, kept with it.
        Ring* replaced = nullptr;
    };

    uint64_t Count() const
    {
        // The head first: the difference is then never below zero.
        uint64_t head = head_.value.load();
        return (Ticket(tail_.word.load()) - head) & TICKET_MASK;
    }
    // Under pickLock_: the head's link, or null when none is published.
    void* TakeHead();
    // Takes the lock unless the queue is seen empty first; false then.
    bool LockUnlessEmpty();
    // A push found its slot still held: doubles the ring under pickLock_
    // unless a pick freed the slot meanwhile. `seen` is the tail word read.
    __attribute__((visibility("hidden"))) void Grow(uint64_t seen);
    // Under pickLock_: waits for the links of tickets [head, end) claimed
    // by pushes still under way.
    __attribute__((visibility("hidden"))) void AwaitPublished(const Ring* ring, uint64_t end) const;

    // The submitters' line, read by spinners and pickers.
    struct alignas(64) Tail {
        std::atomic<uint64_t> word{0};
    };
    Tail tail_;
    // Written only by pickers, under pickLock_.
    struct alignas(64) Head {
        std::atomic<uint64_t> value{0};
    };
    Head head_;
    // The pickers' line.
    alignas(64) fast_mutex pickLock_;
    // Read by every push, so apart from the lock the pickers write. The ring
    // changes only while the tail is flagged and pickLock_ held; rings
    // replaced are kept until the queue goes, as a push may still read the
    // one it loaded.
    alignas(64) const uint64_t id_;
    std::atomic<Ring*> ring_{nullptr};
};

class TaskScheduler {
public:
    virtual ~TaskScheduler() = default;
    virtual void* PickNextTaskImpl() = 0;
    // The head into out[0] and, when `executing` >= 2, up to
    // min(queued after it / executing - 1, room) more; returns how many.
    virtual int PickNextTasksImpl(void** out, int executing, int room) = 0;
    virtual bool WakeupNodeImpl(LinkedList* node) = 0;
    virtual bool RemoveNodeImpl(LinkedList* node) = 0;
    virtual bool WakeupTaskImpl(CPUEUTask* task) = 0;
    virtual bool RQEmptyImpl() = 0;
    virtual int RQSizeImpl() = 0;

    bool WakeupTask(CPUEUTask* task);
    bool WakeupNode(LinkedList* node);
};

class SFIFOScheduler final : public TaskScheduler {
public:
    void* PickNextTaskImpl() override { return que_.DeQueueImpl(); }
    int PickNextTasksImpl(void** out, int executing, int room) override
    {
        return que_.DeQueueBatch(out, executing, room);
    }
    bool WakeupNodeImpl(LinkedList* node) override
    {
        que_.EnQueueNodeImpl(node);
        return true;
    }
    // False when the node is not queued here.
    bool RemoveNodeImpl(LinkedList* node) override { return que_.RemoveIfQueued(node); }
    bool WakeupTaskImpl(CPUEUTask* task) override
    {
        que_.EnQueueImpl(task);
        return true;
    }
    bool RQEmptyImpl() override { return que_.EmptyImpl(); }
    int RQSizeImpl() override { return que_.SizeImpl(); }
    FIFOQueue& Queue() { return que_; }

private:
    FIFOQueue que_;
};

using SchedulerFactory = CallbackFactory<TaskScheduler>;
template <>
SchedulerFactory& SchedulerFactory::Instance();

class QRUNScheduler {
public:
    using InsCb = std::function<QRUNScheduler&()>;
    static QRUNScheduler& Instance() { return Cb()(); }
    static void RegistInsCb(InsCb cb) { Cb() = std::move(cb); }

    virtual ~QRUNScheduler();
    TaskScheduler& GetScheduler(int qos) { return *schedulers_[qos]; }
    // READY action: enqueue, then notify.
    bool WakeupTask(CPUEUTask* task);
    // Enqueues an executor task's link.
    bool InsertNode(LinkedList* node, int qos);
    // False when the node is not queued.
    bool RemoveNode(LinkedList* node, int qos);

protected:
    QRUNScheduler();

private:
    static InsCb& Cb();
    TaskScheduler* schedulers_[QOS_NUM] = {};
};

class SQRUNScheduler final : public QRUNScheduler {
public:
    static QRUNScheduler& Instance();
};

// The record behind qrun_submit_coroutine.
struct qrun_executor_io_task {
    qrun_executor_task base;
    int32_t qos;
    qrun_coroutine_ptr_t exec;
    qrun_function_t destroy;
    void* data;
    std::atomic<uint32_t> status;
};
enum ExecutorIoStatus : uint32_t {
    EXECUTOR_IO_PENDING = 0,
    EXECUTOR_IO_EXECUTING = 1,
    EXECUTOR_IO_SUBMITTED = 3,
    EXECUTOR_IO_FINISHED = 4,
};
void io_qrun_executor_task_func(qrun_executor_task* task, qrun_qos_t qos);
// Puts a woken coroutine task back to work (priority slot, local queue or
// global queue); self is true when the calling thread just ran it.
void EnqueueWokenCoroutine(qrun_executor_io_task* task, bool self);

}  // namespace qrun

#endif
