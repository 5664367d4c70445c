// Tasks on threads: task runners, the executor that feeds a pump, run
// loops (nested, with quit closures), threads and timers.
#ifndef ENGINE_KIT_BASE_TASK_H
#define ENGINE_KIT_BASE_TASK_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "base/message_pump.h"
#include "base/time.h"

namespace base {

using OnceClosure = std::function<void()>;
using RepeatingClosure = std::function<void()>;

// Posts to one sequence. Thread safe; tasks posted after the sequence
// ended are dropped (Post* returns false).
class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    virtual bool PostDelayedTask(OnceClosure&& task, TimeDelta delay) = 0;
    virtual bool RunsTasksInCurrentSequence() const = 0;
    bool PostTask(OnceClosure task) { return PostDelayedTask(std::move(task), TimeDelta()); }
    bool PostDelayedTask(const OnceClosure& task, TimeDelta delay) { return PostDelayedTask(OnceClosure(task), delay); }
    // Runs task here, then reply on the sequence that posted (which must
    // have a current task runner).
    bool PostTaskAndReply(OnceClosure task, OnceClosure reply);
};
using SequencedTaskRunner = TaskRunner;
using SingleThreadTaskRunner = TaskRunner;

// The task runner of the calling thread's executor, or null.
std::shared_ptr<TaskRunner> GetCurrentTaskRunner();

// Owns a pump and the thread's task queue and is the pump's delegate.
// Immediate tasks run in posting order; delayed ones when due, equal run
// times in posting order. One per thread, made on the thread it serves.
class SingleThreadTaskExecutor : public MessagePump::Delegate {
public:
    explicit SingleThreadTaskExecutor(std::unique_ptr<MessagePump> pump = CreateDefaultMessagePump());
    ~SingleThreadTaskExecutor() override;
    SingleThreadTaskExecutor(const SingleThreadTaskExecutor&) = delete;
    SingleThreadTaskExecutor& operator=(const SingleThreadTaskExecutor&) = delete;

    std::shared_ptr<TaskRunner> task_runner() const;
    MessagePump* pump() const { return pump_.get(); }
    static SingleThreadTaskExecutor* Current();

    MessagePump::NextWorkInfo DoWork() override;
    bool DoIdleWork() override;
    // Hands the executor to a pump that the platform's loop drives (the
    // thread's work then runs from that loop, never from RunLoop::Run).
    // False when the pump must be run instead. Owner thread.
    bool AttachToMessagePump();
    // Ends the current run of the pump: DoWork stops taking tasks and the
    // innermost Run returns. Owner thread.
    void Quit();

    struct Queue;

private:
    std::unique_ptr<MessagePump> pump_;
    std::shared_ptr<Queue> queue_;
    std::deque<OnceClosure> ready_;  // taken from the queue, not yet run; owner thread
    std::shared_ptr<TaskRunner> runner_;
    SingleThreadTaskExecutor* previous_;
    bool quit_pending_ = false;
};

// Runs the current thread's executor until Quit. Loops nest: a RunLoop run
// from a task ends with its own Quit and leaves the outer loop's tasks
// queued. Quit before Run makes Run return at once.
class RunLoop {
public:
    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    void Run();
    // Runs until no task is ready now (delayed ones stay queued).
    void RunUntilIdle();
    // Owner thread.
    void Quit();
    // Ends Run once the queue has nothing ready. Owner thread.
    void QuitWhenIdle();
    // Any thread, any time (also after the loop is gone).
    OnceClosure QuitClosure();
    OnceClosure QuitWhenIdleClosure();

    // The steps around a run, for a pump that runs the work from a loop of
    // its own: BeforeRun makes this the thread's innermost loop (false when
    // it was quit before or is running already), AfterRun ends that.
    bool BeforeRun();
    void AfterRun();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// A thread with an executor of its own.
class Thread {
public:
    explicit Thread(std::string name);
    ~Thread();  // Stops.
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread; returns once its task runner takes tasks.
    bool Start();
    // Runs the tasks already posted, ends the loop and joins.
    void Stop();
    bool IsRunning() const { return thread_.joinable(); }
    std::shared_ptr<TaskRunner> task_runner() const { return runner_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::thread thread_;
    std::shared_ptr<TaskRunner> runner_;
};

// Workers for tasks that may block. Tasks run in no particular order.
class ThreadPool {
public:
    explicit ThreadPool(int workers);
    ~ThreadPool();  // Runs the queued tasks, then joins.
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    // may_block: the task may wait on IO; the pool adds a worker for it
    // when every worker is busy, so blocking tasks never starve the rest.
    void PostTask(OnceClosure task, bool may_block = false);

private:
    void Work();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<OnceClosure> tasks_;
    std::vector<std::thread> threads_;
    int idle_ = 0;
    bool stop_ = false;
};

// Runs a task once after a delay on the current thread; Stop or a new
// Start cancels the pending run. Owner thread.
class OneShotTimer {
public:
    OneShotTimer() = default;
    ~OneShotTimer() { Stop(); }
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;
    void Start(TimeDelta delay, OnceClosure task);
    void Stop();
    bool IsRunning() const { return running_; }

private:
    std::shared_ptr<uint64_t> generation_ = std::make_shared<uint64_t>(0);
    bool running_ = false;
};

// Runs a task every period (measured from each run's due time, so the
// period does not drift), until Stop. Owner thread.
class RepeatingTimer {
public:
    RepeatingTimer() = default;
    ~RepeatingTimer() { Stop(); }
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;
    void Start(TimeDelta period, RepeatingClosure task);
    void Stop();
    bool IsRunning() const { return running_; }

private:
    void Schedule(TimeTicks due);
    std::shared_ptr<uint64_t> generation_ = std::make_shared<uint64_t>(0);
    TimeDelta period_;
    RepeatingClosure task_;
    bool running_ = false;
};

}  // namespace base

#endif
