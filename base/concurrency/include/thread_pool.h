// A fixed set of named workers taking tasks from one FIFO queue.
//
// Before Start, AddTask runs the task on the caller. The queue may be
// bounded (SetMaxTaskNum): AddTask then waits while it is full. Stop ends
// and joins the workers; tasks added afterwards are dropped.
#ifndef MIVO_BASE_THREAD_POOL_H
#define MIVO_BASE_THREAD_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MIVO {

class ThreadPool {
public:
    using Task = std::function<void()>;

    // Workers are named `name` followed by their index (io0, io1, ...).
    explicit ThreadPool(const std::string& name = std::string());
    // Stops the pool if it runs; queued tasks are dropped unrun.
    virtual ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // 0; 38 once the pool had workers (also after Stop); 22 for a count
    // below 1; the errno value when the system refused a thread (the
    // workers made before it keep running).
    uint32_t Start(int threadsNum);
    // Ends and joins the workers. Each worker runs at most the task it
    // takes on waking. Never call from a worker (it cannot join itself; it
    // is left running and detached).
    void Stop();
    // Queues a copy of `f` (empty tasks are ignored).
    void AddTask(const Task& f);

    // 0 means unbounded.
    void SetMaxTaskNum(size_t maxSize);
    size_t GetMaxTaskNum() const;
    // Tasks waiting in the queue, not those running.
    size_t GetCurTaskNum();
    size_t GetThreadsNum() const;
    std::string GetName() const { return myName_; }

private:
    Task ScheduleTask();
    void WorkInThread(std::shared_ptr<std::atomic<bool>> running);
    // Called with lock_ held.
    bool Overloaded() const;

    std::string myName_;
    mutable std::mutex lock_;
    std::condition_variable hasTaskToDo_;
    std::condition_variable acceptNewTask_;
    std::vector<std::thread> threads_;
    std::deque<Task> tasks_;
    size_t maxTaskNum_ = 0;
    int idleWorkers_ = 0;  // workers waiting on hasTaskToDo_
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace MIVO

#endif
