/*
 * Keeps counts of executing and sleeping workers for each QoS and uses them to decide whether a
 * task notification should wake a sleeper, ask for a new worker or wake the poller. Notify filters
 * by notification type and queue length, and Poke takes the decision; queue and pool are reached
 * only through the callbacks in ops_. Workers report their own changes of state through the small
 * counter methods, which lock that QoS's record, while the early exits read the atomics without
 * the lock. A separate thread waits in the kernel through the worker group prctl and, after each
 * successful wait that is not a stop, checks every QoS for blocked workers.
 */
#include "eu/cpu_monitor.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

#include "qrun_kernel/kernel.h"
#include "sync/poller.h"
#include "util/qrun_log.h"

namespace qrun {

namespace {

constexpr uint64_t HARD_LIMIT = 16;
constexpr int MAX_WORKER_NUM = 128;
constexpr unsigned long WGCM_REGISTER_SERVER = 1;
constexpr unsigned long WGCM_REGISTER_WORKER = 2;
constexpr unsigned long WGCM_CONFIG_GROUP = 3;
constexpr unsigned long WGCM_UNREGISTER = 4;
constexpr unsigned long WGCM_GET_COUNT = 5;
constexpr unsigned long WGCM_SERVER_WAIT = 6;
constexpr uint32_t WGCM_STOP = 16;

// Argument block of the prctl. Callers fill word 0 with the QoS or group and, for worker and count
// requests, word 1 with the monitor's thread id; the kernel's answers are read from word 5
// (blocked count) and word 6 (stop).
struct alignas(64) WgcmRecord {
    uint32_t words[16];
};

int WorkerGroupCtl(unsigned long cmd, WgcmRecord* record)
{
    return MIVO::QrunKernel::Kernel().Prctl(MIVO::QrunKernel::WORKER_GROUP_PRCTL, cmd,
                                            reinterpret_cast<unsigned long>(record), 0, 0);
}

// Belongs to the process, not to a monitor: a limit set through one monitor also bars a second
// setting through another.
bool g_setWorkerMaxNum[QOS_NUM] = {false};

}  // namespace

GlobalConfig::GlobalConfig()
{
    for (int i = 0; i < QOS_NUM; ++i) {
        num_[i] = i == qrun_qos_user_interactive ? 4 : 8;
    }
}

GlobalConfig& GlobalConfig::Instance()
{
    static GlobalConfig config;
    return config;
}

CPUMonitor::CPUMonitor(CpuMonitorOps&& ops) : ops_(std::move(ops))
{
    SetupMonitor();
}

CPUMonitor::~CPUMonitor()
{
    // The thread uses this object and ops_, so it is joined before the callbacks are cleared. Its
    // loop ends only on WGCM_STOP, so the destructor blocks until the kernel reports that. The
    // pointer is null if StartMonitor never succeeded.
    if (monitorThread_ != nullptr) {
        monitorThread_->join();
        delete monitorThread_;
        monitorThread_ = nullptr;
    }
    ops_ = CpuMonitorOps();
}

void CPUMonitor::SetupMonitor()
{
    for (int i = 0; i < QOS_NUM; ++i) {
        ctrlQueue_[i].hardLimit = HARD_LIMIT;
        ctrlQueue_[i].maxConcurrency = GlobalConfig::Instance().getCpuWorkerNum(i);
        ctrlQueue_[i].qos = i;
    }
}

void CPUMonitor::StartMonitor()
{
    try {
        monitorThread_ = new std::thread(MonitorMain, this);
    } catch (const std::system_error&) {
        // Callers see this one error code whatever the thread constructor reported. monitorThread_
        // was not assigned, so the destructor has nothing to join.
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "thread constructor failed");
    }
}

// Takes 1 to MAX_WORKER_NUM, once per QoS. A rejected number, such as 0 or 129, returns -1 without
// using up the one setting. qos indexes the records unchecked, so it must be below QOS_NUM and not
// negative.
int CPUMonitor::SetWorkerMaxNum(int qos, int num)
{
    WorkerCtrl& ctrl = ctrlQueue_[qos];
    std::lock_guard<fast_mutex> guard(ctrl.lock);
    if (g_setWorkerMaxNum[qos]) {
        QRUN_LOGE("qos[%d] worker num can only been setup once\n", qos);
        return -1;
    }
    if (num <= 0 || num > MAX_WORKER_NUM) {
        QRUN_LOGE("qos[%d] worker num[%d] is invalid.\n", qos, num);
        return -1;
    }
    ctrl.maxConcurrency = static_cast<uint64_t>(num);
    g_setWorkerMaxNum[qos] = true;
    return 0;
}

void CPUMonitor::IncSleepingRef(int qos)
{
    std::lock_guard<fast_mutex> guard(ctrlQueue_[qos].lock);
    ctrlQueue_[qos].sleepingWorkerNum++;
}

void CPUMonitor::DecSleepingRef(int qos)
{
    std::lock_guard<fast_mutex> guard(ctrlQueue_[qos].lock);
    ctrlQueue_[qos].sleepingWorkerNum--;
}

// The sleeper leaves the count without becoming an executor, unlike in WakeupCount.
void CPUMonitor::TimeoutCount(int qos)
{
    std::lock_guard<fast_mutex> guard(ctrlQueue_[qos].lock);
    ctrlQueue_[qos].sleepingWorkerNum--;
}

void CPUMonitor::DecExeNumRef(int qos)
{
    std::lock_guard<fast_mutex> guard(ctrlQueue_[qos].lock);
    ctrlQueue_[qos].executionNum--;
}

// Undoes IntoSleep. Both counters move under one hold of the lock, so Snapshot sees the same total
// before and after: 3 executing and 2 sleeping become 4 and 1.
void CPUMonitor::WakeupCount(int qos)
{
    std::lock_guard<fast_mutex> guard(ctrlQueue_[qos].lock);
    ctrlQueue_[qos].executionNum++;
    ctrlQueue_[qos].sleepingWorkerNum--;
}

int CPUMonitor::WakedWorkerNum(int qos)
{
    // One counter read needs no lock: every change is a single step.
    return ctrlQueue_[qos].executionNum.load(std::memory_order_relaxed);
}

// A deep sleeper stays in sleepingWorkerNum as well, which is why OutOfDeepSleep lowers both
// counters.
void CPUMonitor::IntoDeepSleep(int qos)
{
    std::lock_guard<fast_mutex> guard(ctrlQueue_[qos].lock);
    ctrlQueue_[qos].deepSleepingWorkerNum++;
}

void CPUMonitor::OutOfDeepSleep(int qos)
{
    std::lock_guard<fast_mutex> guard(ctrlQueue_[qos].lock);
    ctrlQueue_[qos].executionNum++;
    ctrlQueue_[qos].sleepingWorkerNum--;
    ctrlQueue_[qos].deepSleepingWorkerNum--;
}

// While the flag is set NothingToDo is false, so a notification at full concurrency still gets as
// far as Poke's poller wakeup.
void CPUMonitor::IntoPollWait(int qos)
{
    std::lock_guard<fast_mutex> guard(ctrlQueue_[qos].lock);
    ctrlQueue_[qos].pollWaitFlag = true;
}

void CPUMonitor::OutOfPollWait(int qos)
{
    std::lock_guard<fast_mutex> guard(ctrlQueue_[qos].lock);
    ctrlQueue_[qos].pollWaitFlag = false;
}

bool CPUMonitor::IsExceedDeepSleepThreshold()
{
    int total = 0;
    int deep = 0;
    for (auto& ctrl : ctrlQueue_) {
        std::lock_guard<fast_mutex> guard(ctrl.lock);
        total += ctrl.executionNum + ctrl.sleepingWorkerNum;
        deep += ctrl.deepSleepingWorkerNum;
    }
    // True when more than half of the workers of all QoS levels together sleep deeply: 4 of 7
    // gives 7 < 8, 4 of 8 does not. The records are locked one after another, so the sums are not
    // from a single instant.
    return total < 2 * deep;
}

void CPUMonitor::Snapshot(int qos, int& executing, int& sleeping, uint64_t& maxConcurrency)
{
    std::lock_guard<fast_mutex> guard(ctrlQueue_[qos].lock);
    executing = ctrlQueue_[qos].executionNum.load();
    sleeping = ctrlQueue_[qos].sleepingWorkerNum.load();
    maxConcurrency = ctrlQueue_[qos].maxConcurrency;
}

bool CPUMonitor::EnoughLooking(int qos, TaskNotifyType type)
{
    if (type == TASK_ADDED || type == TASK_SUBMITTED_LOCAL) {
        return false;
    }
    int executing = ctrlQueue_[qos].executionNum.load(std::memory_order_relaxed);
    // With 4 executing and 5 workers, 3 queued tasks make this true and 4 do not. The counter is
    // tested first, so a nearly idle pool never calls the callbacks.
    return executing >= 3 && ops_.GetTaskCount(qos) < executing && ops_.GetWorkerCount(qos) >= 5;
}

bool CPUMonitor::NothingToDo(int qos)
{
    // The full decision also logs its counters; only skip it when that line
    // would not be produced.
    if (LogLevel() >= QRUN_LOG_DEBUG) {
        return false;
    }
    WorkerCtrl& ctrl = ctrlQueue_[qos];
    return static_cast<uint64_t>(ctrl.executionNum.load(std::memory_order_relaxed)) >=
        ctrl.maxConcurrency.load(std::memory_order_relaxed) &&
        !ctrl.pollWaitFlag.load(std::memory_order_relaxed);
}

void CPUMonitor::Poke(int qos, TaskNotifyType type)
{
    // A busy pool is told about every task: settle the cases that change
    // nothing before taking the record lock the workers share. A worker
    // that goes to sleep meanwhile still sees the queued task.
    if (EnoughLooking(qos, type) || NothingToDo(qos)) {
        return;
    }
    WorkerCtrl& ctrl = ctrlQueue_[qos];
    std::unique_lock<fast_mutex> guard(ctrl.lock);
    QRUN_LOGD("qos[%d] exe num[%d] slp num[%d]\n", qos, ctrl.executionNum.load(), ctrl.sleepingWorkerNum.load());
    // Tested again under the lock, since the early exits read the counters without it.
    if (static_cast<uint64_t>(ctrl.executionNum) < ctrl.maxConcurrency) {
        if (ctrl.sleepingWorkerNum > 0) {
            // The callback runs unlocked because the workers' counter methods take this same lock.
            // The counters are left alone here; WakeupCount and OutOfDeepSleep are what move a
            // sleeper to executing.
            guard.unlock();
            ops_.WakeupWorkers(qos);
            return;
        }
        // Counted before the worker exists, so that a concurrent Poke sees the place taken: at 7
        // of 8, the first raises the count to 8 and the second finds no room.
        ctrl.executionNum++;
        guard.unlock();
        if (!ops_.IncWorker(qos)) {
            // No worker came to life: do not count it as executing.
            std::lock_guard<fast_mutex> undo(ctrl.lock);
            ctrl.executionNum--;
        }
        return;
    }
    if (ctrl.pollWaitFlag) {
        PollerProxy::Instance().GetPoller(qos).WakeUp();
    }
}

void CPUMonitor::RegWorker(int qos)
{
    WgcmRecord record{};
    record.words[0] = static_cast<uint32_t>(qos);
    record.words[1] = static_cast<uint32_t>(monitorTid_);
    int ret = WorkerGroupCtl(WGCM_REGISTER_WORKER, &record);
    if (ret != 0) {
        QRUN_LOGE("[WORKER] Register failed! error=%d\n\n", ret);
    }
}

void CPUMonitor::UnRegWorker()
{
    int ret = WorkerGroupCtl(WGCM_UNREGISTER, nullptr);
    if (ret != 0) {
        QRUN_LOGE("leave workgroup failed  error=%d\n\n", ret);
    }
}

int CPUMonitor::CountBlockedNum(int qos)
{
    WgcmRecord record{};
    record.words[0] = static_cast<uint32_t>(qos);
    record.words[1] = static_cast<uint32_t>(monitorTid_);
    if (WorkerGroupCtl(WGCM_GET_COUNT, &record) != 0) {
        QRUN_LOGE("failed to get wgcm count\n");
        // A failed query looks the same to the caller as no blocked workers.
        return 0;
    }
    return static_cast<int>(record.words[5]);
}

void CPUMonitor::HandleBlocked(int qos)
{
    // With an empty queue the kernel is not asked at all.
    if (ops_.GetTaskCount(qos) == 0) {
        return;
    }
    int executing = WakedWorkerNum(qos);
    WgcmRecord record{};
    record.words[0] = static_cast<uint32_t>(qos);
    record.words[1] = static_cast<uint32_t>(monitorTid_);
    if (WorkerGroupCtl(WGCM_GET_COUNT, &record) != 0) {
        QRUN_LOGE("failed to get wgcm count\n");
        return;
    }
    int blocked = static_cast<int>(record.words[5]);
    if (blocked == 0) {
        return;
    }
    WorkerCtrl& ctrl = ctrlQueue_[qos];
    if (static_cast<uint64_t>(executing - blocked) < ctrl.maxConcurrency &&
        static_cast<uint64_t>(executing) < ctrl.hardLimit) {
        // TASK_ADDED keeps EnoughLooking from ending the Poke early.
        Poke(qos, TASK_ADDED);
    }
}

void CPUMonitor::MonitorMain(CPUMonitor* monitor)
{
    pthread_setname_np(pthread_self(), "OS_QRUN_Monitor");
    int ret = WorkerGroupCtl(WGCM_REGISTER_SERVER, nullptr);
    if (ret != 0) {
        QRUN_LOGE("[SERVER] wgcm register server failed ret is %{public}d\n", ret);
    }
    long tid = syscall(SYS_gettid);
    if (tid < 0) {
        monitor->monitorTid_ = 0;
        QRUN_LOGE("syscall(SYS_gettid) failed\n");
    } else {
        // Stored before the wait loop starts, because HandleBlocked sends it with each count
        // request.
        monitor->monitorTid_ = static_cast<int>(tid);
    }
    for (uint32_t group = 0; group < QOS_NUM; ++group) {
        WgcmRecord record{};
        record.words[0] = group;
        record.words[2] = 4;
        record.words[3] = 16;
        ret = WorkerGroupCtl(WGCM_CONFIG_GROUP, &record);
        if (ret != 0) {
            QRUN_LOGE("[SERVER] wgcm group %u register failed\n ret is %{public}d\n", group, ret);
        }
    }
    for (;;) {
        WgcmRecord record{};
        ret = WorkerGroupCtl(WGCM_SERVER_WAIT, &record);
        if (ret != 0) {
            QRUN_LOGE("[SERVER] wgcm server wait failed ret is %{public}d\n", ret);
            // A wait that fails at once would otherwise spin and flood the log; the loop retries
            // for as long as it fails.
            sleep(1);
            continue;
        }
        if (record.words[6] == WGCM_STOP) {
            break;
        }
        // Nothing in the record is used to tell which group caused the return, so all are checked.
        for (int qos = 0; qos < QOS_NUM; ++qos) {
            monitor->HandleBlocked(qos);
        }
    }
    ret = WorkerGroupCtl(WGCM_UNREGISTER, nullptr);
    if (ret != 0) {
        QRUN_LOGE("[SERVER] wgcm server unregister failed ret is %{public}d.\n", ret);
    }
}

bool SCPUMonitor::IntoSleep(int qos)
{
    std::lock_guard<fast_mutex> guard(ctrlQueue_[qos].lock);
    ctrlQueue_[qos].executionNum--;
    ctrlQueue_[qos].sleepingWorkerNum++;
    return false;
}

void SCPUMonitor::Notify(int qos, TaskNotifyType notifyType)
{
    // Poke would change nothing whatever the type: the queue's count is
    // then not read. It is the line every picker writes, and a submitter
    // that has just pushed waited for it after every task. NothingToDo
    // holds only while the line below is not logged.
    if (NothingToDo(qos)) {
        return;
    }
    int count = ops_.GetTaskCount(qos);
    QRUN_LOGD("qos[%d] task notify op[%d] cnt[%ld]\n", qos, static_cast<int>(notifyType), static_cast<long>(count));
    switch (notifyType) {
        case TASK_PICKED:
        case TASK_ADDED:
            // A pick that leaves tasks queued calls for another worker, so a backlog brings
            // workers in notification by notification. The local types below poke even when the
            // count is 0.
            if (count >= 1) {
                Poke(qos, notifyType);
            }
            break;
        case TASK_LOCAL:
        case TASK_SUBMITTED_LOCAL:
            Poke(qos, notifyType);
            break;
        default:
            break;
    }
}

}  // namespace qrun
