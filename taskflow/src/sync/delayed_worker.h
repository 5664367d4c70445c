// One process-wide thread that runs callbacks at steady-clock deadlines:
// sleeping tasks, timed condition waits and the like.
#ifndef QRUN_SYNC_DELAYED_WORKER_H
#define QRUN_SYNC_DELAYED_WORKER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "task/task.h"

namespace qrun {

using time_point_t = std::chrono::steady_clock::time_point;
// A plain function: a callback may free the entry it was given.
using DelayedCallback = void (*)(WaitEntry*);

class DelayedWorker {
public:
    static DelayedWorker& Instance();
    ~DelayedWorker();
    // False when the deadline is not in the future or the worker is exiting.
    bool dispatch(time_point_t deadline, WaitEntry* entry, DelayedCallback cb);

private:
    DelayedWorker();
    void Run();
    int HandleWork(std::unique_lock<std::mutex>& guard);

    std::multimap<time_point_t, std::pair<WaitEntry*, DelayedCallback>> map_;
    std::mutex lock_;
    std::atomic<bool> toExit_{false};
    std::condition_variable cv_;
    std::thread thread_;
};

bool DelayedWakeup(time_point_t deadline, WaitEntry* entry, DelayedCallback cb);
// Readies the calling service thread of the runtime: round-robin real-time
// at priority 1 (a refusal is logged under func and the thread goes on at
// normal priority), then named name.
void SetupServiceThread(const char* name, const char* func);
// At exit: frees an entry still scheduled that nobody else owns any more
// (defined with the timed waits).
void ReclaimAtExit(WaitEntry* entry, DelayedCallback cb);

namespace this_task {
CPUEUTask* ExecuteCtxTask();
void sleep_until_impl(time_point_t deadline);
}  // namespace this_task

}  // namespace qrun

#endif
