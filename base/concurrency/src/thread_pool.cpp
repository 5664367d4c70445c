#include "thread_pool.h"

#include <pthread.h>

#include <cerrno>
#include <system_error>

#include "utils_log.h"

namespace MIVO {

ThreadPool::ThreadPool(const std::string& name) : myName_(name) {}

ThreadPool::~ThreadPool()
{
    if (*running_) {
        Stop();
    }
}

uint32_t ThreadPool::Start(int threadsNum)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!threads_.empty()) {
        return ENOSYS;
    }
    if (threadsNum < 1) {
        return EINVAL;
    }
    *running_ = true;
    threads_.reserve(static_cast<size_t>(threadsNum));
    for (int i = 0; i < threadsNum; ++i) {
        try {
            threads_.emplace_back(&ThreadPool::WorkInThread, this, running_);
        } catch (const std::system_error& e) {
            // The library never throws: keep the workers we have.
            UTILS_LOGE("%{public}s: create worker %{public}d failed, %{public}s", myName_.c_str(), i, e.what());
            return static_cast<uint32_t>(e.code().value());
        }
        std::string threadName = myName_ + std::to_string(i);
        pthread_setname_np(threads_.back().native_handle(), threadName.c_str());
    }
    return 0;
}

void ThreadPool::Stop()
{
    std::vector<std::thread> toJoin;
    {
        std::lock_guard<std::mutex> lock(lock_);
        *running_ = false;
        hasTaskToDo_.notify_all();
        acceptNewTask_.notify_all();
        // Joined outside the lock; the vector keeps (joined) places so that
        // the pool still counts as started. Concurrent Stops join disjoint
        // sets.
        for (auto& t : threads_) {
            if (!t.joinable()) {
                continue;
            }
            if (t.get_id() == std::this_thread::get_id()) {
                UTILS_LOGE("%{public}s: Stop called from a worker, it is left to end by itself", myName_.c_str());
                t.detach();
                continue;
            }
            toJoin.push_back(std::move(t));
        }
    }
    for (auto& t : toJoin) {
        t.join();
    }
}

void ThreadPool::AddTask(const Task& f)
{
    if (!f) {
        return;
    }
    std::unique_lock<std::mutex> lock(lock_);
    if (threads_.empty()) {
        lock.unlock();
        f();
        return;
    }
    acceptNewTask_.wait(lock, [this] { return !*running_ || !Overloaded(); });
    if (!*running_) {
        lock.unlock();
        UTILS_LOGW("%{public}s: pool stopped, task dropped", myName_.c_str());
        return;
    }
    tasks_.push_back(f);
    if (idleWorkers_ > 0) {
        hasTaskToDo_.notify_one();
    }
}

void ThreadPool::SetMaxTaskNum(size_t maxSize)
{
    std::lock_guard<std::mutex> lock(lock_);
    maxTaskNum_ = maxSize;
    // A raised bound may let waiting adders in.
    acceptNewTask_.notify_all();
}

size_t ThreadPool::GetMaxTaskNum() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return maxTaskNum_;
}

size_t ThreadPool::GetCurTaskNum()
{
    std::lock_guard<std::mutex> lock(lock_);
    return tasks_.size();
}

size_t ThreadPool::GetThreadsNum() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return threads_.size();
}

bool ThreadPool::Overloaded() const
{
    return maxTaskNum_ != 0 && tasks_.size() >= maxTaskNum_;
}

ThreadPool::Task ThreadPool::ScheduleTask()
{
    std::unique_lock<std::mutex> lock(lock_);
    while (tasks_.empty() && *running_) {
        ++idleWorkers_;
        hasTaskToDo_.wait(lock);
        --idleWorkers_;
    }
    Task task;
    if (!tasks_.empty()) {
        task = std::move(tasks_.front());
        tasks_.pop_front();
        if (maxTaskNum_ != 0) {
            acceptNewTask_.notify_one();
        }
    }
    return task;
}

void ThreadPool::WorkInThread(std::shared_ptr<std::atomic<bool>> running)
{
    // The flag is shared: a worker left running by a Stop from inside a
    // task finds it cleared without touching the pool, which may be gone.
    while (*running) {
        Task task = ScheduleTask();
        if (task) {
            task();
        }
    }
}

}  // namespace MIVO
