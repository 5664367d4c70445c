// Periodic and one-shot tasks on timer descriptors, run by one thread
// ("SchedTaskMgr") under the table mutex.
#ifndef MIVO_PROFILER_SCHEDULE_TASK_MANAGER_H
#define MIVO_PROFILER_SCHEDULE_TASK_MANAGER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class ScheduleTaskManager {
public:
    // Starts the scheduler thread; throws when it cannot be created.
    ScheduleTaskManager();
    ~ScheduleTaskManager();
    ScheduleTaskManager(const ScheduleTaskManager&) = delete;
    ScheduleTaskManager& operator=(const ScheduleTaskManager&) = delete;

    // Returns the task id (its timer descriptor) or -1. A repeating task
    // runs at once and then every interval ms; a single one runs once after
    // interval ms (0 is refused). A task must not (un)schedule on its own
    // manager.
    int ScheduleTask(const std::function<void(void)>& callback, uint64_t interval, bool isSingle = false);
    // Waits for a running task. False for an unknown id.
    bool UnscheduleTask(int taskId);
    // Stops the thread and closes every descriptor; a second call does nothing.
    void Shutdown();

private:
    void StartThread();
    void ScheduleThread();
    bool DeleteTask(int taskId);  // caller holds mutex_
    void HandleSingleTask(int taskId, const std::function<void(void)>& callback);

    std::atomic<bool> runScheduleThread_ {true};
    std::thread scheduleThread_;
    std::map<int, std::function<void(void)>> tasks_;
    int epollFd_ = -1;
    int stopFd_ = -1;
    std::mutex mtx_;
};

#endif  // MIVO_PROFILER_SCHEDULE_TASK_MANAGER_H
