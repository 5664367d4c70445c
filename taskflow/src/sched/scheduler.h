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

// Submitters push onto a lock-free intake (one compare-and-swap, newest
// first) and never take a lock. Pickers, cancel and the visit take the
// queue's own short lock, which sleeping and waking workers never take;
// under it the whole intake is moved to the tail of the list in push order
// before the head is taken. Tasks made ready in order A, B, C therefore
// leave in that order.
class FIFOQueue final : public RunQueue {
public:
    FIFOQueue() = default;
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
    // Counts pushes under way too: a picker that finds nothing while a push
    // is under way looks again.
    bool EmptyImpl() const override { return count_.value.load() == 0; }
    int SizeImpl() const override { return count_.value.load(std::memory_order_relaxed); }
    // Visits the entries in queue order without removing them (task records
    // only).
    template <typename F>
    void ForEachTask(F&& visit)
    {
        std::lock_guard<fast_mutex> guard(pickLock_);
        DrainIntake();
        int i = 0;
        for (const LinkedList* node = head_.next; node != &head_; node = node->next, ++i) {
            if (LinkType(node) == 0) {
                visit(i, reinterpret_cast<const WaitEntry*>(node)->task);
            }
        }
    }

private:
    // Under pickLock_.
    void DrainIntake();
    void* TakeHead();
    // Takes the lock unless the queue is seen empty first; false then.
    bool LockUnlessEmpty();

    // The count, raised before a push and lowered when a picker takes one,
    // has a line of its own: idle workers read it while spinning and should
    // not take the intake's line from the submitters each time.
    struct alignas(64) Count {
        std::atomic<int> value{0};
    };
    Count count_;
    // The submitters' line: the intake's top, linked through `next`.
    struct alignas(64) Intake {
        std::atomic<LinkedList*> top{nullptr};
    };
    Intake intake_;
    // The pickers' line.
    alignas(64) fast_mutex pickLock_;
    LinkedList head_;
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
