// Serial queues: a looper task runs the queue's tasks one at a time in
// due-time order; a process-wide monitor reports tasks that run too long.
#ifndef QRUN_QUEUE_SERIAL_QUEUE_H
#define QRUN_QUEUE_SERIAL_QUEUE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "qrun/queue.h"
#include "qrun/sync.h"
#include "sync/delayed_worker.h"
#include "task/task.h"

namespace qrun {

constexpr uint64_t SERIAL_TASK_MAGIC = 0x53455249414c5451ULL;
enum SerialTaskState : int32_t { SERIAL_PENDING = 0, SERIAL_PICKED = 1, SERIAL_CANCELLED = 2, SERIAL_DROPPED = 3 };

class SerialLooper;

// Standard layout, so that the function storage sits at a fixed offset.
// Laid out by who touches what per task: the first line (the handle's magic
// and the base's unused links) is the submitter's alone; the second holds
// everything the looper reads or writes (the gid, the count, the states, the
// queue link, the due time); the closure starts on the third. The looper so
// fetches two lines a task from the submitter's core, and the submitter gets
// back only those two.
struct alignas(64) SerialTask {
    uint64_t magic;
    TaskBase base;
    std::atomic<int32_t> refCount;
    // Pending until the looper picks it or a cancel or quit claims it.
    std::atomic<int32_t> queueState;
    // Set once the task ran or was dropped; the finisher takes the mutex
    // only when a waiter has made the condition variable.
    std::atomic<bool> finished;
    // Made by the first waiter: most tasks are never waited for.
    std::atomic<bool> condReady;
    std::atomic<uint8_t> mtxState;
    SerialLooper* handler_;
    // Next task of the same due time while queued, or the next one pushed
    // before it while in the intake; the next free record in the record cache.
    SerialTask* queueNext;
    uint64_t due;
    // The task its submitter pushed a few pushes before this one, or any
    // stale pointer: only ever prefetched, never read through.
    SerialTask* pushedBefore;
    alignas(64) char func_storage[FUNC_STORAGE_BYTES];
    qrun_mutex_t mtx;
    qrun_cond_t cond;

    qrun_function_header_t* Header() { return reinterpret_cast<qrun_function_header_t*>(func_storage); }
    void Wait();
    void Notify();
    // The mutex is made for the first waiter too.
    void EnsureMutex();
    void IncRef() { refCount.fetch_add(1, std::memory_order_acq_rel); }
    void DecRef();
};

// Constructs a task around storage handed out for the queue kind.
SerialTask* SerialTaskFromStorage(void* storage);
SerialTask* SerialTaskFromHeader(qrun_function_header_t* f);
void* SerialTaskAllocStorage();
bool IsSerialTask(void* handle);

class SerialQueue {
public:
    SerialQueue(uint32_t qid, const std::string& name);
    ~SerialQueue();
    int PushTask(SerialTask* task, uint64_t due);
    // The due time of a task submitted now with the delay (microseconds of
    // the steady clock), in the place among the queued tasks that a clock
    // read now would give it.
    uint64_t DueAfter(uint64_t delayUs);
    // 0 when the task was still pending; looperRef is then true if the
    // looper had already taken it out of the map and keeps the queue's
    // reference, to drop it when it skips the task.
    int RemoveTask(SerialTask* task, bool& looperRef);
    SerialTask* Next();
    void Quit();
    // Looper side, after its loop: releases tasks taken but not run.
    void DropTaken();
    // Distinct due times left in the map at the last take.
    uint32_t MapSize() const { return mapSize_.load(std::memory_order_acquire); }

private:
    // Tasks of one due time in submission order, linked through the tasks.
    struct TaskList {
        SerialTask* head = nullptr;
        SerialTask* tail = nullptr;
        bool Empty() const { return head == nullptr; }
        void PushBack(SerialTask* task);
        SerialTask* PopFront();
        void Append(TaskList& other);
    };
    using WhenMap = std::map<uint64_t, TaskList>;
    // With the mutex held: moves the pushed tasks into the map in the order
    // of their pushes.
    void DrainIntake();
    // With the mutex held, before a wait on cond_: false when a push came
    // in meanwhile (drain it instead of waiting).
    bool ArmWait();
    // Spare map nodes: a queue that keeps up with its submitters allocates
    // and frees nothing per task.
    static constexpr size_t SPARE_NODES = 64;
    void Recycle(WhenMap::iterator it);
    // Looper side: the next task taken from the map, or null.
    SerialTask* TakeNext();

    // Submissions are pushed here without the lock, newest first; the map
    // takes them under the lock when the looper (or a cancel) comes.
    alignas(64) std::atomic<SerialTask*> intake_{nullptr};
    // Set by the looper before it waits on cond_ and looks at the intake a
    // last time: a push that then sees it clear was seen by that look.
    std::atomic<bool> looperWaiting_{false};
    // A steady-clock reading (microseconds) made by a submitter or the
    // looper, and the latest due time any delayed submission was given:
    // while that is not after the reading, no queued task is due later than
    // it.
    std::atomic<uint64_t> clockSeenUs_{0};
    std::atomic<uint64_t> latestDelayedDueUs_{0};
    alignas(64) qrun_mutex_t mutex_;
    qrun_cond_t cond_;
    bool isExit_ = false;
    uint32_t qid_;
    std::string name_;
    std::atomic<uint32_t> mapSize_{0};
    WhenMap whenMap_;
    std::vector<WhenMap::node_type> spares_;
    // Due tasks the looper took from the map in one go; only the looper
    // touches the list, a cancel claims a task through its state.
    TaskList taken_;
    // The task of taken_ whose closure was asked for last, a few tasks
    // ahead of the head; null when the list was refilled or ran out.
    SerialTask* prefetched_ = nullptr;
};

class QueueMonitor {
public:
    // The running task of one queue and when it began. The looper writes
    // it without a lock on every task; the checker reads it under the
    // shared lock that keeps the slots in place.
    struct Slot {
        std::atomic<uint64_t> gid{0};
        std::atomic<int64_t> sinceNs{0};
    };
    static QueueMonitor& GetInstance();
    // The queue's slot, which lives as long as the process; none while the
    // monitor has no time-out.
    Slot* RegisterQueueId(uint32_t qid);
    static void UpdateQueueInfo(Slot* slot, uint64_t gid);
    static void ResetQueueInfo(Slot* slot);
    uint64_t TimeoutUs() const { return timeoutUs_; }

private:
    QueueMonitor();
    static void CheckQueuesStatus(WaitEntry* we);
    void SendDelayedWorker(time_point_t tp);

    uint64_t timeoutUs_ = 0;
    std::shared_mutex mutex_;
    // A deque: slots keep their address as queues are added.
    std::deque<Slot> queuesRunningInfo_;
    WaitEntry we_;
};

class SerialLooper {
public:
    SerialLooper(const char* name, int qos, uint64_t timeoutUs, qrun_function_header_t* timeoutCb);
    ~SerialLooper();
    bool Valid() const { return handle_ != nullptr && queue_ != nullptr; }
    int SubmitDelayed(SerialTask* task, uint64_t delayUs);
    int Cancel(SerialTask* task);
    // Destroy from one of the queue's own tasks: the looper frees itself
    // once the current task returns.
    bool CalledFromOwnTask() const;
    void QuitFromOwnTask(std::shared_ptr<SerialLooper> self);
    void Quit();

private:
    struct TimeoutEntry {
        WaitEntry we;
        SerialLooper* looper;
        SerialTask* task;
    };
    static void TimeoutFired(WaitEntry* we);
    void Run();
    void DispatchTask(SerialTask* task);
    void DestroyTask(SerialTask* task, bool dropRef = true);
    void SetTimeoutMonitor(SerialTask* task);
    void RunTimeOutCallback(SerialTask* task);
    void WaitOutstanding();

    std::string name_;
    std::atomic<bool> isExit_{false};
    qrun_task_handle_t handle_ = nullptr;
    std::shared_ptr<SerialQueue> queue_;
    uint32_t qid_;
    QueueMonitor::Slot* monitorSlot_ = nullptr;
    uint64_t timeout_ = 0;
    qrun_function_header_t* timeoutCb_ = nullptr;
    std::atomic<int32_t> delayedCbCnt_{0};
    std::shared_ptr<SerialLooper> selfRef_;
    bool quitDone_ = false;
};

}  // namespace qrun

#endif
