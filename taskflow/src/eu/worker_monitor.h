// Samples twice a second what every worker runs and reports an executor
// task that keeps one worker busy for about a second or more.
#ifndef QRUN_EU_WORKER_MONITOR_H
#define QRUN_EU_WORKER_MONITOR_H

#include <atomic>
#include <map>
#include <mutex>
#include <sys/types.h>

#include "sync/delayed_worker.h"

namespace qrun {

class WorkerThread;

class WorkerMonitor {
public:
    static WorkerMonitor& GetInstance();
    ~WorkerMonitor();
    // Arms the next sampling cycle, 500 ms from now.
    void SubmitSamplingTask();
    void CheckWorkerStatus();
    void RecordTimeoutFunctionInfo(WorkerThread* worker, void* task);
    void RecordSymbolAndBacktrace(void* task, pid_t tid);
    // One sample of a worker's executor task: true when it is due for a
    // report (the third sight in a row, then every 120 cycles).
    bool CountSample(WorkerThread* worker, void* task);
    // Whether the command line in the file names the connector daemon.
    static bool CmdlineSkips(const char* path);
    bool Skipped() const { return skipSampling_.load(); }

private:
    WorkerMonitor();
    static void SamplingFired(WaitEntry* we);

    struct TaskTimeoutInfo {
        void* task;
        int32_t sampledTimes;
    };
    std::atomic<bool> skipSampling_{true};
    WaitEntry watchdogWaitEntry_;
    std::mutex lock_;
    std::map<WorkerThread*, TaskTimeoutInfo> workerStatus_;
};

}  // namespace qrun

#endif
