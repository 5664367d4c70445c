#include "thread_pool.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "utils_log.h"

namespace MIVO {
namespace {

// How long a worker that ran out of tasks polls for the next one before it
// sleeps. Tasks queued meanwhile need no wake-up: a futex wake costs the
// adder more than most small tasks take to run.
constexpr auto SPIN_TIME = std::chrono::microseconds(50);
constexpr unsigned SPINS_PER_CLOCK_READ = 64;
// The pool lock is held for a few instructions at a time.
constexpr int LOCK_SPINS = 64;

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield" ::: "memory");
#endif
}

// Blocking on a held mutex costs both sides a futex call; the holder lets
// go within a few instructions, so try a little first.
void LockBriefly(std::unique_lock<std::mutex>& lock)
{
    for (int i = 0; i < LOCK_SPINS; ++i) {
        if (lock.try_lock()) {
            return;
        }
        CpuRelax();
    }
    lock.lock();
}

}  // namespace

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
    // Copied before the lock when it will be queued: a large callable
    // allocates. Before Start the caller's own task runs, not a copy.
    Task task;
    if (*running_) {
        task = f;
    }
    std::unique_lock<std::mutex> lock(lock_, std::defer_lock);
    LockBriefly(lock);
    if (threads_.empty()) {
        lock.unlock();
        f();
        return;
    }
    if (*running_ && Overloaded()) {
        ++waitingAdders_;
        acceptNewTask_.wait(lock, [this] { return !*running_ || !Overloaded(); });
        --waitingAdders_;
    }
    if (!*running_) {
        lock.unlock();
        UTILS_LOGW("%{public}s: pool stopped, task dropped", myName_.c_str());
        return;
    }
    if (!task) {
        task = f;  // Start ran meanwhile
    }
    tasks_.push_back(std::move(task));
    queued_.store(tasks_.size(), std::memory_order_relaxed);
    bool wake = NeedsWakeUp();
    lock.unlock();
    if (wake) {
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

bool ThreadPool::NeedsWakeUp()
{
    // A polling or woken worker takes the task and, if more are left, wakes
    // the next: one wake-up at a time, and none while tasks flow.
    if (tasks_.empty() || idleWorkers_ == 0 || wakesInFlight_ != 0 || spinningWorkers_.load() != 0) {
        return false;
    }
    ++wakesInFlight_;
    return true;
}

bool ThreadPool::SpinForTask(std::unique_lock<std::mutex>& lock)
{
    // Counted before the first look at the queue, so that an adder that
    // sees no poller knows this worker will look under the lock later.
    spinningWorkers_.fetch_add(1);
    const std::atomic<bool>& running = *running_;
    const auto deadline = std::chrono::steady_clock::now() + SPIN_TIME;
    bool locked = false;
    for (unsigned i = 1;; ++i) {
        if ((queued_.load(std::memory_order_relaxed) != 0 || !running) && lock.try_lock()) {
            if (!tasks_.empty() || !running) {
                locked = true;
                break;
            }
            lock.unlock();  // another worker was first
        }
        if (i % SPINS_PER_CLOCK_READ == 0 && std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        CpuRelax();
    }
    spinningWorkers_.fetch_sub(1);
    return locked;
}

ThreadPool::Task ThreadPool::ScheduleTask()
{
    std::unique_lock<std::mutex> lock(lock_, std::defer_lock);
    // An empty queue is polled without the lock, which the adders need.
    if (queued_.load(std::memory_order_relaxed) == 0 && *running_) {
        if (!SpinForTask(lock)) {
            LockBriefly(lock);
        }
    } else {
        LockBriefly(lock);
    }
    while (tasks_.empty() && *running_) {
        ++idleWorkers_;
        hasTaskToDo_.wait(lock);
        --idleWorkers_;
        if (wakesInFlight_ > 0) {
            --wakesInFlight_;
        }
    }
    Task task;
    if (tasks_.empty()) {
        return task;
    }
    task = std::move(tasks_.front());
    tasks_.pop_front();
    queued_.store(tasks_.size(), std::memory_order_relaxed);
    bool wakeWorker = NeedsWakeUp();
    bool wakeAdder = waitingAdders_ > 0;
    lock.unlock();
    if (wakeWorker) {
        hasTaskToDo_.notify_one();
    }
    if (wakeAdder) {
        acceptNewTask_.notify_one();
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
