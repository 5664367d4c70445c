/*
 * Runs callbacks at steady-clock deadlines on one thread, and puts sleeping tasks back to work
 * through it. dispatch files an entry under its deadline and wakes the thread when that entry is
 * the new earliest. Run lets HandleWork call what is due, then sleeps until the next deadline.
 * lock_ guards the map and is dropped around each callback. A task's sleep is one such entry,
 * whose callback wakes the task.
 */
#include "sync/delayed_worker.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <cstdlib>

#include "co/coroutine.h"
#include "eu/worker.h"
#include "util/qrun_log.h"
#include "util/trace.h"

namespace qrun {

DelayedWorker& DelayedWorker::Instance()
{
    // First made by a waiting task, so it goes before the workers at exit.
    static DelayedWorker worker;
    return worker;
}

DelayedWorker::DelayedWorker()
{
    thread_ = std::thread([this] { Run(); });
}

DelayedWorker::~DelayedWorker()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set under the lock, so Run cannot test the flag, miss the notify and then go to sleep.
        toExit_.store(true);
    }
    cv_.notify_one();
    thread_.join();
    // The thread is joined, so entries still here will not be called; they are handed over to be
    // reclaimed.
    for (auto& entry : map_) {
        ReclaimAtExit(entry.second.first, entry.second.second);
    }
    map_.clear();
}

bool DelayedWorker::dispatch(time_point_t deadline, WaitEntry* entry, DelayedCallback cb)
{
    std::unique_lock<std::mutex> guard(lock_);
    if (toExit_.load()) {
        return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
        return false;
    }
    // Worked out before the insertion. With 50 ms pending, a new 80 ms entry leaves the current
    // wait right, while 20 ms must cut it short.
    bool notify = map_.empty() || deadline < map_.begin()->first;
    // upper_bound keeps equal deadlines in registration order.
    map_.emplace_hint(map_.upper_bound(deadline), deadline, std::make_pair(entry, cb));
    // Notified under the lock: at exit the destructor, which takes the lock
    // first, cannot destroy the condition variable under our feet.
    if (notify) {
        cv_.notify_one();
    }
    return true;
}

// Entered and left with the lock held. Returns 0 when the earliest entry is still in the future, 1
// when the map has run empty and -1 when exit began during a callback.
int DelayedWorker::HandleWork(std::unique_lock<std::mutex>& guard)
{
    while (!map_.empty()) {
        auto first = map_.begin();
        if (first->first > std::chrono::steady_clock::now()) {
            return 0;
        }
        WaitEntry* entry = first->second.first;
        DelayedCallback cb = first->second.second;
        map_.erase(first);
        if (cb == nullptr) {
            abort();
        }
        // std::mutex is not recursive, so a callback that calls dispatch would deadlock if the
        // lock were kept.
        guard.unlock();
        cb(entry);
        guard.lock();
        if (toExit_.load()) {
            return -1;
        }
    }
    return 1;
}

void SetupServiceThread(const char* name, const char* func)
{
    struct sched_param param = {};
    param.sched_priority = 1;
    pthread_t self = pthread_self();
    int ret = pthread_setschedparam(self, SCHED_RR, &param);
    if (ret != 0) {
        QRUN_LOGE_AS(func, "[%d] set priority failed ret[%d] errno[%d]\n\n", static_cast<int>(self), ret, errno);
    }
    pthread_setname_np(self, name);
}

void DelayedWorker::Run()
{
    SetupServiceThread("OS_QRUN_Delay", __func__);
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        if (toExit_.load()) {
            break;
        }
        int result = HandleWork(guard);
        if (toExit_.load() || result < 0) {
            break;
        }
        if (map_.empty()) {
            cv_.wait_for(guard, std::chrono::seconds(3600));
        } else if (map_.begin()->first > std::chrono::steady_clock::now()) {
            cv_.wait_until(guard, map_.begin()->first);
        }
    }
}

bool DelayedWakeup(time_point_t deadline, WaitEntry* entry, DelayedCallback cb)
{
    return DelayedWorker::Instance().dispatch(deadline, entry, cb);
}

namespace this_task {

CPUEUTask* ExecuteCtxTask()
{
    return ExecuteCtx::Cur()->task;
}

void sleep_until_impl(time_point_t deadline)
{
    CPUEUTask* task = ExecuteCtxTask();
    if (task == nullptr) {
        // Outside a task there is nothing to suspend, so the thread itself blocks.
        std::this_thread::sleep_until(deadline);
        return;
    }
    TraceInstant("QRBK[slp]|", task->gid);
    CoWait([deadline](CPUEUTask* waiting) {
        WaitEntry* entry = &waiting->fq_we;
        entry->task = waiting;
        // Once registered the callback may resume the task on another
        // worker: nothing of this frame is touched after dispatch.
        return DelayedWakeup(deadline, entry, [](WaitEntry* we) { CoWake(we->task, false); });
    });
}

}  // namespace this_task

}  // namespace qrun
