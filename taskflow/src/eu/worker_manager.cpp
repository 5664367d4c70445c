#include "eu/worker_manager.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <new>

#include "sched/scheduler.h"
#include "sync/poller.h"
#include "util/prefetch.h"
#include "util/qrun_log.h"

namespace qrun {

namespace {

void ReleasePollOwnership(std::atomic<int>& word)
{
    if (word.exchange(0) == 2) {
        syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
}

constexpr int IDLE_SPIN_US = 300;
constexpr int IDLE_PAUSE_ROUNDS = 8;
constexpr int IDLE_LOOKS_PER_ROUND = 8;
constexpr int IDLE_PAUSES_PER_LOOK = 16;

void DecrementToZero(std::atomic<uint64_t>& counter)
{
    uint64_t old = counter.load();
    while (old != 0 && !counter.compare_exchange_weak(old, old - 1)) {
    }
}

}  // namespace

WorkerManager::WorkerManager()
{
    groupCtl_[qrun_qos_deadline_request].tg = std::make_unique<ThreadGroup>();
}

ThreadGroup* WorkerManager::JoinTG(int qos)
{
    WorkerGroupCtl& ctl = groupCtl_[qos];
    if (!ctl.tg) {
        return nullptr;
    }
    std::unique_lock<std::shared_mutex> guard(ctl.tgMutex);
    if (ctl.tgRefCount++ == 0) {
        if (ctl.tg->Init()) {
            for (auto& entry : ctl.threads) {
                pid_t tid = entry.second->Id();
                if (!ctl.tg->Join(tid)) {
                    QRUN_LOGE("Failed to Join Thread %d\n", tid);
                }
            }
        } else {
            QRUN_LOGE("Init Thread Group Failed\n");
        }
    }
    return ctl.tg.get();
}

void WorkerManager::LeaveTG(int qos)
{
    WorkerGroupCtl& ctl = groupCtl_[qos];
    if (!ctl.tg) {
        return;
    }
    std::unique_lock<std::shared_mutex> guard(ctl.tgMutex);
    if (ctl.tgRefCount == 0) {
        return;
    }
    if (--ctl.tgRefCount == 0) {
        if (qos != qrun_qos_user_interactive) {
            for (auto& entry : ctl.threads) {
                pid_t tid = entry.second->Id();
                if (!ctl.tg->Leave(tid)) {
                    QRUN_LOGE("Failed to Leave Thread %d\n", tid);
                }
            }
        }
        if (!ctl.tg->Release()) {
            QRUN_LOGE("Release Thread Group Failed\n");
        }
    }
}

void WorkerManager::JoinRtg(int qos)
{
    WorkerGroupCtl& ctl = groupCtl_[qos];
    std::shared_lock<std::shared_mutex> guard(ctl.tgMutex);
    for (auto& entry : ctl.threads) {
        (void)entry.second->Id();
    }
}

CPUWorkerManager::CPUWorkerManager() = default;

CpuWorkerOps CPUWorkerManager::MakeOps()
{
    CpuWorkerOps ops;
    ops.PickUpTask = [this](CPUWorker* w) { return PickUpTask(w); };
    ops.NotifyTaskPicked = [this](CPUWorker* w) { NotifyTaskPicked(w); };
    ops.WorkerIdleAction = [this](CPUWorker* w) { return WorkerIdleAction(w); };
    ops.WorkerRetired = [this](CPUWorker* w) { WorkerRetired(w); };
    ops.WorkerPrepare = [this](CPUWorker* w) { WorkerPrepare(w); };
    ops.TryPoll = [this](CPUWorker* w, int timeout) { return TryPoll(w, timeout); };
    ops.StealTaskBatch = [this](CPUWorker* w) { return StealTaskBatch(w); };
    ops.PickUpTaskBatch = [this](CPUWorker* w) { return PickUpTaskBatch(w); };
    ops.TryMoveLocal2Global = [this](CPUWorker* w) { TryMoveLocal2Global(w); };
    return ops;
}

bool CPUWorkerManager::IncWorker(int qos)
{
    WorkerGroupCtl& ctl = groupCtl_[qos];
    std::unique_lock<std::shared_mutex> guard(ctl.tgMutex);
    if (tearDown_.load()) {
        return false;
    }
    auto* worker = new (std::nothrow) CPUWorker(qos, MakeOps(), ctl.workerStackSize);
    if (worker == nullptr || worker->exited.load()) {
        QRUN_LOGE("Inc CPUWorker: create worker\n\n");
        delete worker;
        return false;
    }
    CPUWorker::WorkerSetup(worker);
    pid_t tid = worker->Id();
    if (qos != qrun_qos_user_interactive && ctl.tg && ctl.tgRefCount != 0) {
        ctl.tg->Join(tid);
    }
    ctl.threads[worker] = std::unique_ptr<WorkerThread>(worker);
    ctl.threadCount.store(static_cast<int>(ctl.threads.size()), std::memory_order_relaxed);
    return true;
}

namespace {
thread_local unsigned t_submitShard = ~0u;
std::atomic<unsigned> g_nextSubmitShard{0};
}  // namespace

// Sequentially consistent as the single counter was: a submitter's add and
// its load of the spinners, against a spinner's count and its loads of
// every shard, cannot both miss the other.
void CPUWorkerManager::CountLocalSubmit(int qos)
{
    if (t_submitShard == ~0u) {
        t_submitShard = g_nextSubmitShard.fetch_add(1, std::memory_order_relaxed) % SUBMIT_SHARDS;
    }
    localSubmits_[qos][t_submitShard].value.fetch_add(1);
}

uint64_t CPUWorkerManager::LocalSubmits(int qos, std::memory_order order) const
{
    uint64_t sum = 0;
    for (const PushCount& shard : localSubmits_[qos]) {
        sum += shard.value.load(order);
    }
    return sum;
}

void CPUWorkerManager::NotifyTaskAdded(int qos)
{
    // A spinning worker takes the task without a wake-up: it counts itself
    // out before it looks at the queue a last time, and the queue's count
    // was raised before this load (both sequentially consistent).
    if (spinning_[qos].value.load() != 0) {
        return;
    }
    monitor_->Notify(qos, TASK_ADDED);
}

void CPUWorkerManager::NotifyLocalTaskAdded(int qos)
{
    // Counted for the idle workers as a submission is: a stealer under way
    // may already have passed this queue.
    CountLocalSubmit(qos);
    if (stealWorkers_[qos].load() != 0) {
        return;
    }
    monitor_->Notify(qos, TASK_LOCAL);
}

void CPUWorkerManager::NotifyLocalSubmit(int qos)
{
    // Counted before the spinners are looked at: a spinner that stops counts
    // itself out first and reads the count again under the sleep lock.
    CountLocalSubmit(qos);
    if (spinning_[qos].value.load() != 0) {
        return;
    }
    monitor_->Notify(qos, TASK_SUBMITTED_LOCAL);
}

void CPUWorkerManager::WakeupWorkers(int qos)
{
    if (tearDown_.load()) {
        return;
    }
    // A sleeper stays counted until it runs again; until then every added
    // task would signal the condition variable anew, each time a system
    // call for nothing. While every sleeper has a signal coming, each of
    // them looks at the queues when it wakes, after this task was queued.
    // A signal that finds its sleeper with nothing to do is answered all
    // the same, so the next task's signal is never held back by it.
    SleepCount& sleepers = sleepers_[qos];
    if (sleepers.signalled.load() >= sleepers.waiting.load()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(sleepCtl_[qos].mutex);
        if (sleepers.signalled.load() >= sleepers.waiting.load()) {
            return;
        }
        sleepers.signalled.fetch_add(1);
    }
    sleepCtl_[qos].cv.notify_one();
}

bool CPUWorkerManager::OthersHaveLocalWork(CPUWorker* worker)
{
    WorkerGroupCtl& ctl = groupCtl_[worker->GetQos()];
    std::shared_lock<std::shared_mutex> guard(ctl.tgMutex);
    for (auto& entry : ctl.threads) {
        auto* other = static_cast<CPUWorker*>(entry.first);
        if (other != worker && other->localFifo.GetLength() != 0) {
            return true;
        }
    }
    return false;
}

int CPUWorkerManager::GetTaskCount(int qos)
{
    return QRUNScheduler::Instance().GetScheduler(qos).RQSizeImpl();
}

int CPUWorkerManager::GetWorkerCount(int qos)
{
    return groupCtl_[qos].threadCount.load(std::memory_order_relaxed);
}

void CPUWorkerManager::WorkerJoinTg(int qos, pid_t tid)
{
    WorkerGroupCtl& ctl = groupCtl_[qos];
    if (qos == qrun_qos_user_interactive || !ctl.tg || ctl.tgRefCount == 0) {
        return;
    }
    (void)ctl.tg->Join(tid);
}

void CPUWorkerManager::WorkerLeaveTg(int qos, pid_t tid)
{
    WorkerGroupCtl& ctl = groupCtl_[qos];
    if (qos == qrun_qos_user_interactive || !ctl.tg || ctl.tgRefCount == 0) {
        return;
    }
    (void)ctl.tg->Leave(tid);
}

bool CPUWorkerManager::InsertTask(void* task, int qos)
{
    auto* exec = static_cast<qrun_executor_task*>(task);
    int clamped = qos < -1 ? -1 : (qos > qrun_qos_user_interactive ? qrun_qos_user_interactive : qos);
    return QRUNScheduler::Instance().InsertNode(ExecutorLink(exec), clamped);
}

void* CPUWorkerManager::PickUpTask(CPUWorker* worker)
{
    if (tearDown_.load()) {
        return nullptr;
    }
    return QRUNScheduler::Instance().GetScheduler(worker->GetQos()).PickNextTaskImpl();
}

void* PickBatchFrom(TaskScheduler& queue, SpmcQueue& local, int executing)
{
    void* batch[LOCAL_QUEUE_CAPACITY + 1];
    unsigned int free = local.GetCapacity() - local.GetLength();
    int room = static_cast<int>(free < LOCAL_QUEUE_CAPACITY ? free : LOCAL_QUEUE_CAPACITY);
    int taken = queue.PickNextTasksImpl(batch, executing, room);
    if (taken == 0) {
        return nullptr;
    }
    // Only this worker pushes to its local queue, so the room counted
    // above is still there.
    for (int i = 1; i < taken; ++i) {
        local.PushTail(batch[i]);
    }
    return batch[0];
}

bool CPUWorkerManager::ClaimPick(int qos, int queued)
{
    std::atomic<int>& claims = pickClaims_[qos].value;
    int held = claims.load(std::memory_order_relaxed);
    while (held < queued) {
        if (claims.compare_exchange_weak(held, held + 1, std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

void CPUWorkerManager::ReleasePickClaim(CPUWorker* worker)
{
    if (worker->pickClaimed) {
        worker->pickClaimed = false;
        pickClaims_[worker->GetQos()].value.fetch_sub(1, std::memory_order_relaxed);
    }
}

void* CPUWorkerManager::PickUpTaskBatch(CPUWorker* worker)
{
    if (tearDown_.load()) {
        ReleasePickClaim(worker);
        return nullptr;
    }
    // The queue has a lock of its own: pickers no longer wait behind the
    // workers going to sleep or the wake-ups, which keep the sleep lock.
    int qos = worker->GetQos();
    TaskScheduler& queue = QRUNScheduler::Instance().GetScheduler(qos);
    // Workers back from a task claim as spinners do: with one task queued,
    // one of them waits for the queue's lock, the others go on to steal
    // and spin instead of queueing up behind it.
    if (!worker->pickClaimed) {
        int queued = queue.RQSizeImpl();
        if (queued <= 0 || !ClaimPick(qos, queued)) {
            return nullptr;
        }
        worker->pickClaimed = true;
    }
    unsigned int localBefore = worker->localFifo.GetLength();
    void* task = PickBatchFrom(queue, worker->localFifo, monitor_->WakedWorkerNum(qos));
    ReleasePickClaim(worker);
    // Spinners no longer all come to the global queue for each task; the
    // rest of a batch is shown to them as a local submission, so they
    // steal it rather than wait for this worker.
    if (worker->localFifo.GetLength() > localBefore) {
        CountLocalSubmit(qos);
    }
    return task;
}

void CPUWorkerManager::NotifyTaskPicked(CPUWorker* worker)
{
    monitor_->Notify(worker->GetQos(), TASK_PICKED);
}

void CPUWorkerManager::WorkerRetired(CPUWorker* worker)
{
    pid_t tid = worker->Id();
    int qos = worker->GetQos();
    WorkerGroupCtl& ctl = groupCtl_[qos];
    std::unique_lock<std::shared_mutex> guard(ctl.tgMutex);
    worker->Detach();
    auto found = ctl.threads.find(worker);
    std::unique_ptr<WorkerThread> owned;
    if (found != ctl.threads.end()) {
        owned = std::move(found->second);
    }
    size_t removed = ctl.threads.erase(worker);
    ctl.threadCount.store(static_cast<int>(ctl.threads.size()), std::memory_order_relaxed);
    if (removed != 1) {
        QRUN_LOGE("erase qos[%d] thread failed, %d elements removed\n", qos, static_cast<int>(removed));
    }
    if (qos != qrun_qos_user_interactive && ctl.tg && ctl.tgRefCount != 0) {
        ctl.tg->Leave(tid);
    }
    owned.reset();
}

PollerRet CPUWorkerManager::TryPoll(CPUWorker* worker, int timeout)
{
    if (tearDown_.load()) {
        return RET_NULL;
    }
    int qos = worker->GetQos();
    Poller& poller = PollerProxy::Instance().GetPoller(qos);
    if (!poller.HasRegistrations()) {
        return RET_NULL;
    }
    int expected = 0;
    if (!pollersMtx_[qos].compare_exchange_strong(expected, 1)) {
        return RET_NULL;
    }
    polling_.store(true);
    if (timeout == -1) {
        monitor_->IntoPollWait(qos);
    }
    PollerRet ret = poller.PollOnce(timeout);
    if (timeout == -1) {
        monitor_->OutOfPollWait(qos);
    }
    polling_.store(false);
    ReleasePollOwnership(pollersMtx_[qos]);
    return ret;
}

unsigned int StealHalf(SpmcQueue& victim, SpmcQueue& thief)
{
    // Each stolen record's lines are asked for as it is taken: the victim's
    // core wrote them last, and the thief's run would otherwise wait for
    // them one task at a time.
    return victim.PopHeadToAnotherQueue(thief, (victim.GetLength() + 1) / 2,
                                        [](void* task) { PrefetchForWrite(task, TASK_RUN_BYTES); });
}

unsigned int CPUWorkerManager::StealTaskBatch(CPUWorker* worker)
{
    if (tearDown_.load()) {
        return 0;
    }
    int qos = worker->GetQos();
    WorkerGroupCtl& ctl = groupCtl_[qos];
    if (stealWorkers_[qos].load() > static_cast<uint64_t>(GetWorkerCount(qos) / 2)) {
        return 0;
    }
    std::shared_lock<std::shared_mutex> guard(ctl.tgMutex);
    stealWorkers_[qos].fetch_add(1);
    for (auto& entry : ctl.threads) {
        auto* victim = static_cast<CPUWorker*>(entry.first);
        if (victim == worker || victim->localFifo.GetLength() == 0) {
            continue;
        }
        unsigned int moved = StealHalf(victim->localFifo, worker->localFifo);
        DecrementToZero(stealWorkers_[qos]);
        // Work left behind calls the next idle worker, as a pick from the
        // global queue does: a burst spreads over the pool one steal at a time.
        if (moved != 0 && victim->localFifo.GetLength() != 0) {
            guard.unlock();
            NotifyLocalSubmit(qos);
        }
        return moved;
    }
    DecrementToZero(stealWorkers_[qos]);
    return 0;
}

void CPUWorkerManager::TryMoveLocal2Global(CPUWorker* worker)
{
    if (tearDown_.load() || worker->localFifo.GetLength() < worker->localFifo.GetCapacity()) {
        return;
    }
    worker->localFifo.PopHeadToGlobalQueue(worker->localFifo.GetLength() / 2, worker->GetQos(), InsertTask);
}

SCPUWorkerManager::SCPUWorkerManager()
{
    CpuMonitorOps ops;
    ops.IncWorker = [this](int qos) { return IncWorker(qos); };
    ops.WakeupWorkers = [this](int qos) { WakeupWorkers(qos); };
    ops.GetTaskCount = [this](int qos) { return GetTaskCount(qos); };
    ops.GetWorkerCount = [this](int qos) { return GetWorkerCount(qos); };
    monitor_ = new SCPUMonitor(std::move(ops));
}

SCPUWorkerManager::~SCPUWorkerManager()
{
    tearDown_.store(true);
    for (int qos = 0; qos < QOS_NUM; ++qos) {
        int attempt = 0;
        for (; attempt < 1000000; ++attempt) {
            ReleasePollOwnership(pollersMtx_[qos]);
            PollerProxy::Instance().GetPoller(qos).WakeUp();
            {
                std::lock_guard<std::mutex> guard(sleepCtl_[qos].mutex);
                sleepCtl_[qos].cv.notify_all();
            }
            usleep(1);
            std::shared_lock<std::shared_mutex> guard(groupCtl_[qos].tgMutex);
            if (groupCtl_[qos].threads.empty()) {
                break;
            }
        }
        if (attempt == 1000000) {
            QRUN_LOGE("erase qos[%d] threads failed\n", qos);
        }
    }
    delete monitor_;
    monitor_ = nullptr;
}

WorkerAction SCPUWorkerManager::WorkerIdleAction(CPUWorker* worker)
{
    if (tearDown_.load()) {
        return RETIRE;
    }
    ReleasePickClaim(worker);
    int qos = worker->GetQos();
    SleepCtl& ctl = sleepCtl_[qos];
    TaskScheduler& queue = QRUNScheduler::Instance().GetScheduler(qos);
    // Stay awake (and counted as executing) for a short while first: work
    // that arrives in bursts then needs no wake-up system call. The queue
    // is looked at only every few pauses, as each look takes its cache
    // line away from the submitting thread; past the first rounds the spin
    // yields, so that a crowded processor still runs that thread.
    auto spinEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(IDLE_SPIN_US);
    std::atomic<int>& spinning = spinning_[qos].value;
    spinning.fetch_add(1);
    uint64_t submitsSeen = LocalSubmits(qos);
    // A submission counted before that load, by a submitter that saw this
    // worker spinning, wakes nobody: it is in a local queue, or taken. A
    // steal refused for too many stealers also comes back here.
    if (OthersHaveLocalWork(worker)) {
        spinning.fetch_sub(1);
        return RETRY;
    }
    for (int round = 0;; ++round) {
        // Queued tasks that spinners already went for hold the others here;
        // the sleep check below ignores the claims, so none is left behind.
        int queued = queue.RQSizeImpl();
        if (queued > 0 && ClaimPick(qos, queued)) {
            worker->pickClaimed = true;
            spinning.fetch_sub(1);
            return RETRY;
        }
        if (LocalSubmits(qos, std::memory_order_relaxed) != submitsSeen ||
            worker->priorityTask.load(std::memory_order_relaxed) != nullptr ||
            worker->localFifo.GetLength() != 0 || tearDown_.load(std::memory_order_relaxed)) {
            spinning.fetch_sub(1);
            return RETRY;
        }
        for (int i = 0; i < IDLE_PAUSES_PER_LOOK; ++i) {
            CpuRelax();
        }
        if (round % IDLE_LOOKS_PER_ROUND != 0) {
            continue;
        }
        if (std::chrono::steady_clock::now() >= spinEnd) {
            break;
        }
        if (round >= IDLE_PAUSE_ROUNDS * IDLE_LOOKS_PER_ROUND) {
            sched_yield();
        }
    }
    spinning.fetch_sub(1);
    LockSpinning(ctl.mutex);
    std::unique_lock<std::mutex> guard(ctl.mutex, std::adopt_lock);
    monitor_->IntoSleep(qos);
    Poller& poller = PollerProxy::Instance().GetPoller(qos);
    auto ready = [&] {
        return tearDown_.load() || !queue.RQEmptyImpl() || LocalSubmits(qos) != submitsSeen ||
            worker->priorityTask.load(std::memory_order_relaxed) != nullptr || worker->localFifo.GetLength() != 0 ||
            (poller.HasRegistrations() && !polling_.load());
    };
    SleepCount& sleepers = sleepers_[qos];
    sleepers.waiting.fetch_add(1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool woken = ready();
    while (!woken) {
        bool timedOut = ctl.cv.wait_until(guard, deadline) == std::cv_status::timeout;
        // Whatever woke this sleeper answers one signal, and it looks again.
        if (sleepers.signalled.load() > 0) {
            sleepers.signalled.fetch_sub(1);
        }
        woken = ready();
        if (timedOut) {
            break;
        }
    }
    int stillWaiting = sleepers.waiting.fetch_sub(1) - 1;
    if (sleepers.signalled.load() > stillWaiting) {
        sleepers.signalled.store(stillWaiting);
    }
    // The counters have their own lock: pickers and submitters need not
    // wait for them.
    guard.unlock();
    if (woken) {
        monitor_->WakeupCount(qos);
        QRUN_LOGD("worker awake\n");
        return RETRY;
    }
    monitor_->TimeoutCount(qos);
    // A task queued after the last look, by a submitter that still counted
    // this worker asleep, was signalled to no one: pass it on.
    if (queue.RQSizeImpl() != 0) {
        monitor_->Notify(qos, TASK_ADDED);
    } else if (LocalSubmits(qos) != submitsSeen) {
        monitor_->Notify(qos, TASK_SUBMITTED_LOCAL);
    }
    QRUN_LOGD("worker exit\n");
    return RETIRE;
}

}  // namespace qrun
