/*
 * Feeds posted closures to a thread's message pump and builds run loops, threads and timers on
 * that. A post goes through a runner into a queue shared under a mutex; the owner thread's DoWork
 * moves it to ready_ and runs it. Thread-local state names the current executor and the stack of
 * running loops, so nested loops know which one a quit may end now. Timers are closures posted to
 * the current runner and cancelled by a generation count. The thread pool stands apart, with a
 * queue and lock of its own.
 */
#include "base/task.h"

#include <time.h>

#include <cmath>
#include <future>

#include "base/logging.h"

namespace base {

// Nanoseconds are cut to whole microseconds: 2 s and 345678 ns give 2000345.
Time Time::Now()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return Time(static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000);
}

Time Time::FromSecondsSinceUnixEpoch(double s)
{
    double us = s * 1e6;
    // NaN has no integer counterpart and compares false with both limits below, so it is caught
    // first and gives the null time.
    if (std::isnan(us)) return Time();
    // Casting a double outside the int64_t range is undefined. The limit sits a little below the
    // real one (about 9.223e18), and values past it become infinite; an s of 1.5 passes and gives
    // 1500000.
    if (us >= 9.2e18) return Max();
    if (us <= -9.2e18) return Min();
    return Time(static_cast<int64_t>(us));
}

namespace {
thread_local SingleThreadTaskExecutor* g_current_executor = nullptr;
// The running loops of this thread, innermost last.
thread_local std::vector<RunLoop::State*> g_loops;

std::vector<RunLoop::State*>& Loops() { return g_loops; }
}  // namespace

// Shared by the executor and its runners, so a runner that outlives the executor still finds a
// valid mutex and sees the null pump. The mutex guards everything but owner, which is set before
// the first runner exists and then stays fixed.
struct SingleThreadTaskExecutor::Queue {
    struct Delayed {
        int64_t run_time;
        uint64_t sequence;
        // top() of a priority_queue is const; mutable lets DoWork move the closure out. The
        // comparison does not read the task, so the heap is still ordered for the pop that
        // follows.
        mutable OnceClosure task;
        // With std::greater this puts the earliest task on top. Run times 500, 500 and 400 with
        // sequences 3, 4 and 5 come out as 5, 3, 4.
        bool operator>(const Delayed& o) const
        {
            return run_time != o.run_time ? run_time > o.run_time : sequence > o.sequence;
        }
    };
    std::mutex mutex;
    std::deque<OnceClosure> immediate;
    std::priority_queue<Delayed, std::vector<Delayed>, std::greater<Delayed>> delayed;
    uint64_t sequence = 0;
    MessagePump* pump = nullptr;  // null once the executor is gone
    std::thread::id owner;
};

namespace {

class ExecutorTaskRunner : public TaskRunner {
public:
    explicit ExecutorTaskRunner(std::shared_ptr<SingleThreadTaskExecutor::Queue> queue) : queue_(std::move(queue)) {}

    bool PostDelayedTask(OnceClosure&& task, TimeDelta delay) override
    {
        if (!task) return false;
        std::lock_guard<std::mutex> lock(queue_->mutex);
        // The executor's destructor clears pump under this same lock, before the pump is
        // destroyed, so a pump seen here stays alive through the ScheduleWork calls below.
        if (!queue_->pump) return false;
        if (delay <= TimeDelta()) {
            bool was_empty = queue_->immediate.empty();
            queue_->immediate.push_back(std::move(task));
            // A non-empty queue keeps the pump busy; only the first task
            // after it ran dry needs a wake-up.
            if (was_empty) queue_->pump->ScheduleWork();
        } else {
            int64_t run_time = (TimeTicks::Now() + delay).ToInternalValue();
            queue_->delayed.push({run_time, queue_->sequence++, std::move(task)});
            // Wakes the pump even though nothing is ready yet: the new task may be due before the
            // time the pump was last told to wait for.
            queue_->pump->ScheduleWork();
        }
        return true;
    }

    bool RunsTasksInCurrentSequence() const override { return std::this_thread::get_id() == queue_->owner; }

private:
    std::shared_ptr<SingleThreadTaskExecutor::Queue> queue_;
};

}  // namespace

bool TaskRunner::PostTaskAndReply(OnceClosure task, OnceClosure reply)
{
    // Looked up on the posting thread, before anything is posted, so that on failure neither
    // closure runs.
    std::shared_ptr<TaskRunner> reply_runner = GetCurrentTaskRunner();
    if (!reply_runner) {
        LOG(ERROR) << "PostTaskAndReply needs a task runner on the posting thread";
        return false;
    }
    return PostTask([task = std::move(task), reply = std::move(reply), reply_runner]() mutable {
        task();
        // If the posting thread's executor is gone by now, the post is refused and the reply is
        // dropped without running.
        reply_runner->PostTask(std::move(reply));
    });
}

std::shared_ptr<TaskRunner> GetCurrentTaskRunner()
{
    return g_current_executor ? g_current_executor->task_runner() : nullptr;
}

SingleThreadTaskExecutor::SingleThreadTaskExecutor(std::unique_ptr<MessagePump> pump)
    : pump_(std::move(pump)), queue_(std::make_shared<Queue>()), previous_(g_current_executor)
{
    queue_->pump = pump_.get();
    queue_->owner = std::this_thread::get_id();
    runner_ = std::make_shared<ExecutorTaskRunner>(queue_);
    // The executor made before this one on the thread is kept in previous_ and put back by the
    // destructor, so executors on one thread must be destroyed in reverse order of creation.
    g_current_executor = this;
}

SingleThreadTaskExecutor::~SingleThreadTaskExecutor()
{
    std::deque<OnceClosure> immediate;
    decltype(queue_->delayed) delayed;
    {
        std::lock_guard<std::mutex> lock(queue_->mutex);
        // From here on runners refuse posts, so nothing can enter the queue after the swaps below
        // have emptied it.
        queue_->pump = nullptr;
        immediate.swap(queue_->immediate);
        delayed.swap(queue_->delayed);
    }
    // The dropped tasks are destroyed outside the lock: their captures may
    // post again (and be refused).
    immediate.clear();
    ready_.clear();
    while (!delayed.empty()) delayed.pop();
    // Restored last: closures destroyed above still see this executor as the current one, and its
    // runner refuses their posts.
    g_current_executor = previous_;
}

std::shared_ptr<TaskRunner> SingleThreadTaskExecutor::task_runner() const { return runner_; }

SingleThreadTaskExecutor* SingleThreadTaskExecutor::Current() { return g_current_executor; }

MessagePump::NextWorkInfo SingleThreadTaskExecutor::DoWork()
{
    // A few tasks per call save the pump's round trips; a quit, or a task
    // that ran a nested loop (which took tasks in order itself), ends the
    // batch. The queue is taken a whole at a time into ready_, which nested
    // loops draw from too, so one lock serves many tasks and order holds.
    constexpr int kBatch = 16;
    quit_pending_ = false;
    MessagePump::NextWorkInfo info;
    for (int ran = 0; ran < kBatch; ++ran) {
        if (ready_.empty()) {
            std::lock_guard<std::mutex> lock(queue_->mutex);
            if (!queue_->delayed.empty()) {
                int64_t now = MonotonicMicros();
                // Due delayed tasks join behind the immediate ones already waiting: with A and B
                // queued and C just due, the order is A, B, C. This happens only when ready_ has
                // run dry, so a due task waits for the tasks taken earlier.
                while (!queue_->delayed.empty() && queue_->delayed.top().run_time <= now) {
                    queue_->immediate.push_back(std::move(queue_->delayed.top().task));
                    queue_->delayed.pop();
                }
            }
            ready_.swap(queue_->immediate);
            if (ready_.empty()) {
                // A call that ran something answers kReadyNow; the next call, finding nothing,
                // reports the earliest delayed time.
                if (ran > 0) break;
                if (!queue_->delayed.empty()) info.delayed_run_time = queue_->delayed.top().run_time;
                return info;
            }
        }
        OnceClosure task = std::move(ready_.front());
        ready_.pop_front();
        task();
        // Destroys the captures before the quit check and the next task, so a quit made by a
        // destructor also ends the batch.
        task = nullptr;
        if (quit_pending_) break;
    }
    // After work the pump simply asks again; an empty queue then answers
    // with the next delayed time.
    info.delayed_run_time = MessagePump::NextWorkInfo::kReadyNow;
    return info;
}

bool SingleThreadTaskExecutor::AttachToMessagePump() { return pump_->Attach(this); }

void SingleThreadTaskExecutor::Quit()
{
    // Stops the batch in DoWork after the current task. Tasks left in ready_ stay there for the
    // next run, such as that of the outer loop.
    quit_pending_ = true;
    pump_->Quit();
}

// ---- RunLoop ----

struct RunLoop::State {
    SingleThreadTaskExecutor* executor = nullptr;
    std::shared_ptr<TaskRunner> runner;
    bool running = false;
    // Never cleared, and an idle quit sets it too, so a loop that has been quit cannot run again;
    // a new run needs a new RunLoop.
    bool quit_called = false;
    bool quit_when_idle = false;
};

namespace {

void QuitState(RunLoop::State* state)
{
    // Recorded even if the loop is not running or not innermost: BeforeRun then refuses to start
    // it, and AfterRun of an inner loop passes the quit on.
    state->quit_called = true;
    if (!state->running) return;
    std::vector<RunLoop::State*>& loops = Loops();
    // An outer loop's quit waits until the loops inside it have returned.
    if (!loops.empty() && loops.back() == state && state->executor) state->executor->Quit();
}

// The closure holds the state weakly and the runner strongly, so it may outlive the loop. It posts
// instead of acting directly, which keeps the state on its owner thread and lets immediate tasks
// posted earlier run first. Without an executor at the loop's creation it does nothing.
OnceClosure MakeQuitClosure(const std::shared_ptr<RunLoop::State>& state, bool when_idle)
{
    std::weak_ptr<RunLoop::State> weak = state;
    std::shared_ptr<TaskRunner> runner = state->runner;
    return [weak, runner, when_idle] {
        if (!runner) return;
        runner->PostTask([weak, when_idle] {
            std::shared_ptr<RunLoop::State> s = weak.lock();
            if (!s) return;
            if (when_idle) {
                s->quit_when_idle = true;
            } else {
                QuitState(s.get());
            }
        });
    };
}

}  // namespace

bool SingleThreadTaskExecutor::DoIdleWork()
{
    std::vector<RunLoop::State*>& loops = Loops();
    // Only the innermost loop is asked. An outer loop with the flag set is quit at an idle moment
    // after the loops inside it have ended.
    if (!loops.empty() && loops.back()->quit_when_idle && loops.back()->executor == this) {
        QuitState(loops.back());
        return true;
    }
    return false;
}

RunLoop::RunLoop() : state_(std::make_shared<State>())
{
    state_->executor = SingleThreadTaskExecutor::Current();
    if (state_->executor) state_->runner = state_->executor->task_runner();
}

RunLoop::~RunLoop()
{
    // A loop destroyed while running (an attached pump that was never quit)
    // leaves the thread's loop stack without quitting the loops outside it.
    if (!state_->running) return;
    state_->running = false;
    std::vector<State*>& loops = Loops();
    for (auto it = loops.begin(); it != loops.end(); ++it) {
        if (*it == state_.get()) {
            loops.erase(it);
            break;
        }
    }
}

void RunLoop::Run()
{
    if (!state_->executor) {
        LOG(ERROR) << "RunLoop::Run without a task executor on this thread";
        return;
    }
    if (state_->running) {
        LOG(ERROR) << "RunLoop::Run of a loop that is already running";
        return;
    }
    if (!BeforeRun()) return;
    state_->executor->pump()->Run(state_->executor);
    AfterRun();
}

bool RunLoop::BeforeRun()
{
    if (state_->quit_called || state_->running) return false;
    Loops().push_back(state_.get());
    state_->running = true;
    return true;
}

void RunLoop::AfterRun()
{
    if (!state_->running) return;
    state_->running = false;
    std::vector<State*>& loops = Loops();
    for (auto it = loops.begin(); it != loops.end(); ++it) {
        if (*it == state_.get()) {
            loops.erase(it);
            break;
        }
    }
    if (!loops.empty() && loops.back()->quit_called && state_->executor) state_->executor->Quit();
}

void RunLoop::RunUntilIdle()
{
    state_->quit_when_idle = true;
    Run();
}

void RunLoop::Quit() { QuitState(state_.get()); }

void RunLoop::QuitWhenIdle() { state_->quit_when_idle = true; }

OnceClosure RunLoop::QuitClosure() { return MakeQuitClosure(state_, false); }

OnceClosure RunLoop::QuitWhenIdleClosure() { return MakeQuitClosure(state_, true); }

// ---- Thread ----

Thread::Thread(std::string name) : name_(std::move(name)) {}

Thread::~Thread() { Stop(); }

// The executor is made inside the new thread because its constructor records that thread as owner
// and sets its thread-local pointer. Capturing started by reference works since Start waits for
// the value before returning. Tasks posted before loop.Run() wait in the queue.
bool Thread::Start()
{
    if (thread_.joinable()) return false;
    std::promise<std::shared_ptr<TaskRunner>> started;
    std::future<std::shared_ptr<TaskRunner>> runner = started.get_future();
    thread_ = std::thread([&started] {
        SingleThreadTaskExecutor executor;
        RunLoop loop;
        started.set_value(executor.task_runner());
        loop.Run();
    });
    runner_ = runner.get();
    return runner_ != nullptr;
}

// Delayed tasks not yet due are dropped with the executor. Must not be called from the thread
// itself, which cannot join itself. Afterwards Start may be called again.
void Thread::Stop()
{
    if (!thread_.joinable()) return;
    // Tasks run in order: every task posted before this one runs first.
    runner_->PostTask([] {
        SingleThreadTaskExecutor* executor = SingleThreadTaskExecutor::Current();
        if (executor) executor->Quit();
    });
    thread_.join();
    runner_.reset();
}

// ---- ThreadPool ----

ThreadPool::ThreadPool(int workers)
{
    if (workers < 1) workers = 1;
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With stop_ set, PostTask adds no more workers, so the swapped list is complete. The
        // joins run without the lock because workers need it to finish.
        threads.swap(threads_);
    }
    for (std::thread& t : threads) t.join();
}

void ThreadPool::PostTask(OnceClosure task, bool may_block)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    tasks_.push_back(std::move(task));
    // An idle worker woken for an earlier task still counts as idle until
    // it runs: each queued task claims one, so a blocking task gets a new
    // worker unless an unclaimed one waits.
    if (may_block && static_cast<size_t>(idle_) < tasks_.size()) threads_.emplace_back([this] { Work(); });
    cv_.notify_one();
}

void ThreadPool::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        cv_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        --idle_;
        // An empty queue after the wait means stop_ is set; while tasks remain, workers keep
        // taking them even during shutdown.
        if (tasks_.empty()) return;
        OnceClosure task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        // Destroyed before relocking: a capture's destructor may post to this pool, which would
        // deadlock on the mutex.
        task = nullptr;
        lock.lock();
    }
}

// ---- timers ----

void OneShotTimer::Start(TimeDelta delay, OnceClosure task)
{
    Stop();
    std::shared_ptr<TaskRunner> runner = GetCurrentTaskRunner();
    if (!runner) {
        LOG(ERROR) << "OneShotTimer::Start without a task runner on this thread";
        return;
    }
    running_ = true;
    // Read after Stop has raised it, so closures from earlier starts no longer match. After a
    // first Start the count is 1; another Stop makes it 2, and the closure carrying 1 returns
    // without running its task.
    uint64_t generation = *generation_;
    std::weak_ptr<uint64_t> weak = generation_;
    runner->PostDelayedTask(
        [this, weak, generation, task = std::move(task)]() mutable {
            // The timer owns the count, so an expired pointer means the timer is gone; this must
            // not be touched before the check.
            std::shared_ptr<uint64_t> alive = weak.lock();
            if (!alive || *alive != generation) return;
            // Cleared before the task runs, so the task may start the timer again or destroy it.
            running_ = false;
            task();
        },
        delay);
}

void OneShotTimer::Stop()
{
    ++*generation_;
    running_ = false;
}

void RepeatingTimer::Start(TimeDelta period, RepeatingClosure task)
{
    Stop();
    if (!GetCurrentTaskRunner()) {
        LOG(ERROR) << "RepeatingTimer::Start without a task runner on this thread";
        return;
    }
    // A zero or negative period becomes 1 microsecond, so that each due time lies after the last.
    period_ = period > TimeDelta() ? period : TimeDelta::FromMicroseconds(1);
    task_ = std::move(task);
    running_ = true;
    Schedule(TimeTicks::Now() + period_);
}

void RepeatingTimer::Schedule(TimeTicks due)
{
    uint64_t generation = *generation_;
    std::weak_ptr<uint64_t> weak = generation_;
    GetCurrentTaskRunner()->PostDelayedTask(
        [this, weak, generation, due] {
            std::shared_ptr<uint64_t> alive = weak.lock();
            if (!alive || *alive != generation) return;
            // With a period of 100 and a due time of 1000, a run at 1030 sets the next for 1100,
            // only 70 away. A run at 1250 has missed 1100 and sets 1350.
            TimeTicks next = due + period_;
            TimeTicks now = TimeTicks::Now();
            // After a stall, skip the missed runs instead of bursting.
            if (next <= now) next = now + period_;
            // Scheduled before the task runs, so a Stop inside the task cancels this next run as
            // well.
            Schedule(next);
            // A copy, because the task may call Start, which replaces task_, or destroy the timer.
            // The timer is not touched after the call.
            RepeatingClosure task = task_;
            task();
        },
        due - TimeTicks::Now());
}

void RepeatingTimer::Stop()
{
    // The closure already posted stays in the queue and does nothing when it runs. task_ keeps its
    // captures until the next Start or the timer's end.
    ++*generation_;
    running_ = false;
}

}  // namespace base
