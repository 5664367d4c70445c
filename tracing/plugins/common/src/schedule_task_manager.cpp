/*
 * Runs callbacks from timer descriptors that one thread watches through epoll. ScheduleTask arms a
 * timer, stores the callback under its descriptor and registers it; the thread then reads the
 * expired timer, looks the callback up and runs it. The mutex guards the table and stays held
 * while a callback runs, so callbacks run one at a time and a slow one delays the others as well
 * as ScheduleTask and UnscheduleTask. Shutdown wakes the thread through an event descriptor and
 * joins it before closing anything.
 */
#include "schedule_task_manager.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <system_error>

#include "logging.h"

namespace {
constexpr int MAX_EVENTS = 1024;
constexpr uint64_t MS_PER_S = 1000;
constexpr uint64_t NS_PER_MS = 1000000;
// An all-zero it_value would disarm the timer, so a repeating task that should start at once gets
// a tiny delay instead.
constexpr long FIRST_EXPIRY_NS = 10;
}  // namespace

ScheduleTaskManager::ScheduleTaskManager()
{
    StartThread();
}

ScheduleTaskManager::~ScheduleTaskManager()
{
    Shutdown();
}

void ScheduleTaskManager::StartThread()
{
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || stopFd_ < 0) {
        PROFILER_LOG_ERROR(LOG_CORE, "ScheduleTaskManager epoll or eventfd create failed");
    } else {
        struct epoll_event event {};
        event.events = EPOLLIN;
        event.data.fd = stopFd_;
        if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, stopFd_, &event) != 0) {
            PROFILER_LOG_ERROR(LOG_CORE, "ScheduleTaskManager add wake-up event failed");
        }
    }
    // Started even after a failure above. Without an epoll descriptor the thread ends at its first
    // epoll_wait, and ScheduleTask returns -1 when its epoll_ctl fails.
    scheduleThread_ = std::thread(&ScheduleTaskManager::ScheduleThread, this);
}

int ScheduleTaskManager::ScheduleTask(const std::function<void(void)>& callback, uint64_t interval, bool isSingle)
{
    int timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd < 0) {
        PROFILER_LOG_ERROR(LOG_CORE, "ScheduleTaskManager timerfd create failed");
        return -1;
    }
    struct itimerspec spec {};
    std::function<void(void)> entry;
    if (!isSingle) {
        // 1500 ms becomes 1 s and 500000000 ns; the split keeps tv_nsec below one second, as
        // timerfd_settime requires.
        spec.it_interval.tv_sec = static_cast<time_t>(interval / MS_PER_S);
        spec.it_interval.tv_nsec = static_cast<long>((interval % MS_PER_S) * NS_PER_MS);
        spec.it_value.tv_nsec = FIRST_EXPIRY_NS;
        entry = callback;
    } else {
        if (interval == 0) {
            PROFILER_LOG_ERROR(LOG_CORE, "the interval parameters of a single execution cannot be 0");
            close(timerFd);
            return -1;
        }
        spec.it_value.tv_sec = static_cast<time_t>(interval / MS_PER_S);
        spec.it_value.tv_nsec = static_cast<long>((interval % MS_PER_S) * NS_PER_MS);
        entry = [this, timerFd, callback]() { HandleSingleTask(timerFd, callback); };
    }
    if (timerfd_settime(timerFd, 0, &spec, nullptr) < 0) {
        PROFILER_LOG_ERROR(LOG_CORE, "ScheduleTaskManager timerfd settime failed");
        close(timerFd);
        return -1;
    }
    // The entry goes in before the descriptor can fire, so the thread always
    // finds it.
    std::lock_guard<std::mutex> lock(mtx_);
    // Checked under the lock: Shutdown clears the flag before it sweeps the table, so a new task
    // is either refused here or closed by that sweep.
    if (!runScheduleThread_) {
        close(timerFd);
        return -1;
    }
    tasks_[timerFd] = entry;
    struct epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = timerFd;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, timerFd, &event) != 0) {
        PROFILER_LOG_ERROR(LOG_CORE, "ScheduleTaskManager epoll_ctl add failed");
        tasks_.erase(timerFd);
        close(timerFd);
        return -1;
    }
    return timerFd;
}

bool ScheduleTaskManager::UnscheduleTask(int taskId)
{
    std::lock_guard<std::mutex> lock(mtx_);
    return DeleteTask(taskId);
}

bool ScheduleTaskManager::DeleteTask(int taskId)
{
    auto it = tasks_.find(taskId);
    if (it == tasks_.end()) {
        return false;
    }
    // Deregistered before the close, because epoll_ctl needs an open descriptor and the number can
    // be reused right after closing.
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, taskId, nullptr);
    close(taskId);
    tasks_.erase(it);
    return true;
}

// Runs on the scheduler thread, which already holds mtx_. It therefore calls DeleteTask directly;
// UnscheduleTask would lock the same non-recursive mutex again and deadlock.
void ScheduleTaskManager::HandleSingleTask(int taskId, const std::function<void(void)>& callback)
{
    callback();
    DeleteTask(taskId);
}

void ScheduleTaskManager::ScheduleThread()
{
    prctl(PR_SET_NAME, "SchedTaskMgr");
    struct epoll_event events[MAX_EVENTS];
    while (runScheduleThread_) {
        int count = epoll_wait(epollFd_, events, MAX_EVENTS, -1);
        if (count < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < count; i++) {
            int fd = events[i].data.fd;
            if (fd == stopFd_) {
                return;
            }
            uint64_t expirations = 0;
            // The read clears the timer's readiness; without it epoll_wait would report the
            // descriptor again at once. It returns the number of expirations since the last read,
            // so three missed intervals lead to one run, not three.
            if (read(fd, &expirations, sizeof(expirations)) != static_cast<ssize_t>(sizeof(expirations))) {
                continue;
            }
            std::lock_guard<std::mutex> lock(mtx_);
            auto it = tasks_.find(fd);
            if (it != tasks_.end()) {
                // Copy: a single task erases its own entry while running.
                auto task = it->second;
                task();
            }
        }
    }
}

void ScheduleTaskManager::Shutdown()
{
    bool expected = true;
    // Only the caller that flips the flag goes on, so the destructor may follow an explicit
    // Shutdown.
    if (!runScheduleThread_.compare_exchange_strong(expected, false)) {
        return;
    }
    uint64_t one = 1;
    if (stopFd_ >= 0 && write(stopFd_, &one, sizeof(one)) != static_cast<ssize_t>(sizeof(one))) {
        PROFILER_LOG_ERROR(LOG_CORE, "ScheduleTaskManager wake-up write failed");
    }
    // Joined without holding mtx_, which the thread may still need to finish its current event. A
    // task must not call Shutdown, since the thread cannot join itself.
    if (scheduleThread_.joinable()) {
        scheduleThread_.join();
    }
    std::lock_guard<std::mutex> lock(mtx_);
    for (auto& task : tasks_) {
        close(task.first);
    }
    tasks_.clear();
    if (epollFd_ >= 0) {
        close(epollFd_);
        epollFd_ = -1;
    }
    if (stopFd_ >= 0) {
        close(stopFd_);
        stopFd_ = -1;
    }
}
