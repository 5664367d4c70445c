// Per-QoS concurrency control: wakes a sleeping worker or asks for a new
// one when tasks arrive.
#ifndef QRUN_EU_CPU_MONITOR_H
#define QRUN_EU_CPU_MONITOR_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "sched/scheduler.h"
#include "util/fast_mutex.h"

namespace qrun {

// TASK_SUBMITTED_LOCAL: a running task's submission went to its worker's
// local queue; sleepers are woken for it as for an added task.
enum TaskNotifyType { TASK_PICKED = 0, TASK_ADDED = 1, TASK_LOCAL = 2, TASK_SUBMITTED_LOCAL = 3 };

struct CpuMonitorOps {
    std::function<bool(int)> IncWorker;
    std::function<void(int)> WakeupWorkers;
    std::function<int(int)> GetTaskCount;
    std::function<int(int)> GetWorkerCount;
};

// Counters change only under lock; they are atomics so that the add and
// pick paths can read them without taking it.
struct WorkerCtrl {
    uint64_t hardLimit = 0;
    std::atomic<uint64_t> maxConcurrency{0};
    int qos = 0;
    std::atomic<int> executionNum{0};
    std::atomic<int> sleepingWorkerNum{0};
    std::atomic<bool> pollWaitFlag{false};
    std::atomic<int> deepSleepingWorkerNum{0};
    fast_mutex lock;
};

// Concurrency target per QoS.
class GlobalConfig {
public:
    static GlobalConfig& Instance();
    uint64_t getCpuWorkerNum(int qos) const { return num_[qos]; }

private:
    GlobalConfig();
    uint64_t num_[QOS_NUM];
};

class CPUMonitor {
public:
    explicit CPUMonitor(CpuMonitorOps&& ops);
    virtual ~CPUMonitor();
    CPUMonitor(const CPUMonitor&) = delete;
    CPUMonitor& operator=(const CPUMonitor&) = delete;

    virtual bool IntoSleep(int qos) = 0;
    virtual void Notify(int qos, TaskNotifyType notifyType) = 0;

    void SetupMonitor();
    void StartMonitor();
    int GetMonitorTid() const { return monitorTid_; }
    int SetWorkerMaxNum(int qos, int num);

    void IncSleepingRef(int qos);
    void DecSleepingRef(int qos);
    void TimeoutCount(int qos);
    void DecExeNumRef(int qos);
    void WakeupCount(int qos);
    int WakedWorkerNum(int qos);
    void IntoDeepSleep(int qos);
    void OutOfDeepSleep(int qos);
    void IntoPollWait(int qos);
    void OutOfPollWait(int qos);
    bool IsExceedDeepSleepThreshold();

    void RegWorker(int qos);
    void UnRegWorker();
    void HandleBlocked(int qos);
    int CountBlockedNum(int qos);

    // For tests and the idle policy: a snapshot of one record.
    void Snapshot(int qos, int& executing, int& sleeping, uint64_t& maxConcurrency);

protected:
    void Poke(int qos, TaskNotifyType type);
    // Poke's early return: a pick or local add while more workers execute
    // than tasks are queued.
    bool EnoughLooking(int qos, TaskNotifyType type);
    // Poke would neither wake, create nor log: the pool is at its maximum
    // and no worker waits in the poller.
    bool NothingToDo(int qos);
    static void MonitorMain(CPUMonitor* monitor);

    int monitorTid_ = 0;
    WorkerCtrl ctrlQueue_[QOS_NUM];
    std::thread* monitorThread_ = nullptr;
    CpuMonitorOps ops_;
};

class SCPUMonitor final : public CPUMonitor {
public:
    explicit SCPUMonitor(CpuMonitorOps&& ops) : CPUMonitor(std::move(ops)) {}
    bool IntoSleep(int qos) override;
    void Notify(int qos, TaskNotifyType notifyType) override;
};

}  // namespace qrun

#endif
