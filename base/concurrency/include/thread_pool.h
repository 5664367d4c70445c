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
    // Polls for a task for a short while before the worker goes to sleep.
    // Returns true with `lock` held and a task queued or the pool stopping.
    bool SpinForTask(std::unique_lock<std::mutex>& lock);
    void WorkInThread(std::shared_ptr<std::atomic<bool>> running);
    // Called with lock_ held.
    bool Overloaded() const;
    // Called with lock_ held: whether a queued task needs a sleeping worker
    // woken, because no worker is polling for it or being woken already.
    // Counts the wake-up it asks for.
    bool NeedsWakeUp();

    std::string myName_;
    mutable std::mutex lock_;
    std::condition_variable hasTaskToDo_;
    std::condition_variable acceptNewTask_;
    std::vector<std::thread> threads_;
    std::deque<Task> tasks_;
    size_t maxTaskNum_ = 0;
    int idleWorkers_ = 0;     // workers waiting on hasTaskToDo_
    int wakesInFlight_ = 0;   // signals sent to hasTaskToDo_ not yet taken up
    int waitingAdders_ = 0;   // AddTask calls waiting on acceptNewTask_
    // Polled by idle workers: each on a cache line of its own, away from
    // the lock and the queue that adders write.
    alignas(64) std::atomic<size_t> queued_{0};  // tasks_.size(), readable without the lock
    alignas(64) std::atomic<int> spinningWorkers_{0};  // workers inside SpinForTask
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace MIVO

#endif
