// Worker pools of every QoS: creation, the dispatch callbacks (pick, batch,
// steal, poll), idle sleep and retirement, and tear-down.
#ifndef QRUN_EU_WORKER_MANAGER_H
#define QRUN_EU_WORKER_MANAGER_H

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "eu/cpu_monitor.h"
#include "eu/thread_group.h"
#include "eu/worker.h"
#include "util/spinning_lock.h"

namespace qrun {

struct SleepCtl {
    std::mutex mutex;
    std::condition_variable cv;
};

struct WorkerGroupCtl {
    std::unique_ptr<ThreadGroup> tg;
    uint64_t tgRefCount = 0;
    std::shared_mutex tgMutex;
    size_t workerStackSize = 0;
    std::unordered_map<WorkerThread*, std::unique_ptr<WorkerThread>> threads;
    // threads.size(), kept beside it under tgMutex for readers that must
    // not take the lock on every pick.
    std::atomic<int> threadCount{0};
};

class WorkerManager {
public:
    WorkerManager();
    virtual ~WorkerManager() = default;
    WorkerManager(const WorkerManager&) = delete;
    WorkerManager& operator=(const WorkerManager&) = delete;

    virtual bool IncWorker(int qos) = 0;
    virtual bool DecWorker() = 0;
    virtual void NotifyTaskAdded(int qos) = 0;
    virtual void NotifyLocalTaskAdded(int qos) = 0;
    // A running task's submission was pushed to its worker's local queue.
    virtual void NotifyLocalSubmit(int qos) = 0;
    virtual SleepCtl& GetSleepCtl(int qos) = 0;
    virtual CPUMonitor* GetCPUMonitor() = 0;

    WorkerGroupCtl* GetGroupCtl() { return groupCtl_; }
    ThreadGroup* JoinTG(int qos);
    void LeaveTG(int qos);
    void JoinRtg(int qos);

protected:
    WorkerGroupCtl groupCtl_[QOS_NUM];
};

class CPUWorkerManager : public WorkerManager {
public:
    CPUWorkerManager();

    bool IncWorker(int qos) override;
    bool DecWorker() override { return false; }
    void NotifyTaskAdded(int qos) override;
    void NotifyLocalTaskAdded(int qos) override;
    void NotifyLocalSubmit(int qos) override;
    SleepCtl& GetSleepCtl(int qos) override { return sleepCtl_[qos]; }
    CPUMonitor* GetCPUMonitor() override { return monitor_; }

    virtual void WorkerPrepare(CPUWorker* worker) = 0;
    virtual WorkerAction WorkerIdleAction(CPUWorker* worker) = 0;

    void WakeupWorkers(int qos);
    // The idle side of a QoS as it is now: workers spinning, workers asleep
    // and wake signals still on their way to them. Lets a test tell a task
    // nobody will take (all zero) from a machine too slow to take it yet.
    struct IdleState {
        int spinning;
        int sleeping;
        int signalled;
        int pickClaims;  // spinners that left to pick and have not yet picked
    };
    IdleState GetIdleState(int qos) const
    {
        return {spinning_[qos].value.load(), sleepers_[qos].waiting.load(), sleepers_[qos].signalled.load(),
                pickClaims_[qos].value.load()};
    }
    int GetTaskCount(int qos);
    int GetWorkerCount(int qos);
    void WorkerJoinTg(int qos, pid_t tid);
    void WorkerLeaveTg(int qos, pid_t tid);
    static bool InsertTask(void* task, int qos);

    void* PickUpTask(CPUWorker* worker);
    void* PickUpTaskBatch(CPUWorker* worker);
    void NotifyTaskPicked(CPUWorker* worker);
    void WorkerRetired(CPUWorker* worker);
    PollerRet TryPoll(CPUWorker* worker, int timeout);
    unsigned int StealTaskBatch(CPUWorker* worker);
    void TryMoveLocal2Global(CPUWorker* worker);

protected:
    CpuWorkerOps MakeOps();
    CPUMonitor* monitor_ = nullptr;
    std::atomic<bool> tearDown_{false};
    SleepCtl sleepCtl_[QOS_NUM];
    std::atomic<bool> polling_{false};
    std::atomic<int> pollersMtx_[QOS_NUM] = {};
    std::atomic<uint64_t> stealWorkers_[QOS_NUM] = {};
    // Sleepers inside the condition wait, and the wake signals sent to them
    // that no sleeper has woken for yet (never more than the sleepers). Both
    // change under the sleep lock; a sleeper looks at the queues after each
    // change, so a signal is only left out while every sleeper has one
    // coming.
    struct alignas(64) SleepCount {
        std::atomic<int> waiting{0};
        std::atomic<int> signalled{0};
    };
    SleepCount sleepers_[QOS_NUM];
    // True when another worker's local queue holds a task.
    bool OthersHaveLocalWork(CPUWorker* worker);
    // Idle workers still spinning before they sleep; they look at the queue
    // again before sleeping, after counting themselves out.
    struct alignas(64) SpinCount {
        std::atomic<int> value{0};
    };
    SpinCount spinning_[QOS_NUM];
    // Spinners gone to pick from the global queue: a spinner leaves only
    // while fewer have gone than tasks are queued, so one queued task draws
    // one picker instead of every spinner. A claim ends at its worker's
    // next pick (or its next idle spell).
    SpinCount pickClaims_[QOS_NUM];
    bool ClaimPick(int qos, int queued);
    void ReleasePickClaim(CPUWorker* worker);
    // Count of submissions pushed to local queues: idle workers that see it
    // change go and steal before they sleep. Kept in shards by thread, so
    // that workers submitting from their tasks do not pass one line between
    // them at each submission; the sum changes exactly when a shard does.
    static constexpr unsigned SUBMIT_SHARDS = 16;
    struct alignas(64) PushCount {
        std::atomic<uint64_t> value{0};
    };
    PushCount localSubmits_[QOS_NUM][SUBMIT_SHARDS];
    // Internal to the library: not part of its exported interface.
    __attribute__((visibility("hidden"))) void CountLocalSubmit(int qos);
    __attribute__((visibility("hidden"))) uint64_t LocalSubmits(
        int qos, std::memory_order order = std::memory_order_seq_cst) const;
};

class SCPUWorkerManager final : public CPUWorkerManager {
public:
    SCPUWorkerManager();
    ~SCPUWorkerManager() override;
    void WorkerPrepare(CPUWorker* worker) override { (void)worker; }
    WorkerAction WorkerIdleAction(CPUWorker* worker) override;
};

// The batch pick-up rule: first task from queue, plus up to share - 1 more
// into local when share = (queued after the first) / executing >= 2.
void* PickBatchFrom(TaskScheduler& queue, SpmcQueue& local, int executing);
// Moves half (rounded up) of victim's queue to thief; returns the count.
unsigned int StealHalf(SpmcQueue& victim, SpmcQueue& thief);

}  // namespace qrun

#endif
