#include "eu/worker_monitor.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <shared_mutex>

#include "eu/execute_unit.h"
#include "eu/worker.h"
#include "eu/worker_manager.h"
#include "util/qrun_log.h"

namespace qrun {

namespace {
constexpr int32_t REPORT_AFTER = 2;
constexpr int32_t RECOUNT_FROM = -118;
constexpr uint64_t EXECUTOR_TYPE_EMBEDDED = 2;
}  // namespace

WorkerMonitor& WorkerMonitor::GetInstance()
{
    // Cycles run on the delayed worker, which may outlive statics.
    static WorkerMonitor* monitor = new WorkerMonitor();
    return *monitor;
}

bool WorkerMonitor::CmdlineSkips(const char* path)
{
    char buf[1024] = {};
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ssize_t n = read(fd, buf, sizeof(buf) - 1);
    close(fd);
    if (n <= 0) {
        return false;
    }
    // The arguments are NUL-separated: search each of them.
    for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(strlen(buf + i)) + 1) {
        if (strstr(buf + i, "tavixd") != nullptr) {
            return true;
        }
    }
    return false;
}

WorkerMonitor::WorkerMonitor()
{
    skipSampling_.store(CmdlineSkips("/proc/self/cmdline"));
}

WorkerMonitor::~WorkerMonitor()
{
    skipSampling_.store(true);
}

void WorkerMonitor::SamplingFired(WaitEntry*)
{
    GetInstance().CheckWorkerStatus();
}

void WorkerMonitor::SubmitSamplingTask()
{
    if (skipSampling_.load()) {
        return;
    }
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    if (!DelayedWakeup(due, &watchdogWaitEntry_, SamplingFired)) {
        QRUN_LOGW("Set delayed worker failed.\n");
    }
}

void WorkerMonitor::CheckWorkerStatus()
{
    WorkerManager* manager = ExecuteUnit::Instance().GetWorkerManager();
    for (int qos = 0; qos < 6; ++qos) {
        WorkerGroupCtl& ctl = manager->GetGroupCtl()[qos];
        std::shared_lock<std::shared_mutex> guard(ctl.tgMutex);
        for (auto& entry : ctl.threads) {
            WorkerThread* worker = entry.first;
            void* task = worker->curTask.load(std::memory_order_relaxed);
            if (task == nullptr) {
                std::lock_guard<std::mutex> statusGuard(lock_);
                workerStatus_.erase(worker);
                continue;
            }
            // Executor tasks carry their type where a task record has 0.
            if (reinterpret_cast<const uint64_t*>(task)[2] != 0) {
                RecordTimeoutFunctionInfo(worker, task);
            }
        }
    }
    SubmitSamplingTask();
}

bool WorkerMonitor::CountSample(WorkerThread* worker, void* task)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = workerStatus_.find(worker);
    if (it == workerStatus_.end() || it->second.task != task) {
        workerStatus_[worker] = {task, 0};
        return false;
    }
    if (++it->second.sampledTimes < REPORT_AFTER) {
        return false;
    }
    it->second.sampledTimes = RECOUNT_FROM;
    return true;
}

void WorkerMonitor::RecordTimeoutFunctionInfo(WorkerThread* worker, void* task)
{
    if (CountSample(worker, task)) {
        RecordSymbolAndBacktrace(task, worker->Id());
    }
}

void WorkerMonitor::RecordSymbolAndBacktrace(void* task, pid_t tid)
{
    (void)tid;
    const auto* words = static_cast<const uint64_t*>(task);
    if (words[2] != EXECUTOR_TYPE_EMBEDDED) {
        return;
    }
    // The submitter keeps the code address 16 bytes before the record.
    uint64_t address = *reinterpret_cast<const uint64_t*>(static_cast<const char*>(task) - 16);
    Dl_info info;
    if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0) {
        return;
    }
    QRUN_LOGW("Function [%s] in [%s] occupies worker for more than 1s.\n",
              info.dli_sname != nullptr ? info.dli_sname : "unknown",
              info.dli_fname != nullptr ? info.dli_fname : "unknown");
}

}  // namespace qrun
