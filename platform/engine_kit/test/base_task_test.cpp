/*
 * Checks saturating time arithmetic, the task loop with its delayed and nested runs, descriptor
 * watching, worker threads, timers, waitable events and the thread pool. Most loop tests share one
 * shape: an executor is created first for the current thread, work is posted through its task
 * runner, and nothing posted runs until RunLoop::Run, which returns once something quits it. Tasks
 * write to locals by reference, so those locals must outlive the run, and results are checked
 * after it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "base/synchronization.h"
#include "base/task.h"
#include "base/time.h"

namespace {

using base::RunLoop;
using base::SingleThreadTaskExecutor;
using base::TimeDelta;
using base::TimeTicks;

TEST(TimeTest, ArithmeticSaturates)
{
    // The two ends of the int64 range stand for plus and minus infinity: results past an end are
    // clamped to it, and an infinite left operand stays as it is.
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    // Operands and expected results are in microseconds. For {max - 1, 5} the sum would pass the
    // top and becomes max, while the difference, max - 6, is exact.
    struct Case {
        int64_t a, b, sum, difference;
    } cases[] = {
        {1, 2, 3, -1},
        {max - 1, 5, max, max - 6},
        {min + 1, -5, min, min + 6},
        {max, -100, max, max},          // infinity absorbs
        {min, 100, min, min},
        {5, max, max, min},             // minus an infinity
        {5, min, min, max},
        {-2, max - 1, max - 3, min},    // difference overflows below
    };
    for (const Case& c : cases) {
        TimeDelta a = TimeDelta::FromMicroseconds(c.a), b = TimeDelta::FromMicroseconds(c.b);
        EXPECT_EQ((a + b).InMicroseconds(), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ((a - b).InMicroseconds(), c.difference) << c.a << " - " << c.b;
    }
    // Multiplying max / 10 by a million would overflow, so the conversion has to clamp as well,
    // not only + and -.
    EXPECT_EQ(TimeDelta::FromSeconds(max / 10).InMicroseconds(), max);
    EXPECT_EQ(TimeDelta::FromMilliseconds(min / 10).InMicroseconds(), min);
    // The negative of the smallest int64 does not fit in an int64, so plain negation would
    // overflow. Here minus infinity becomes plus infinity.
    EXPECT_EQ((-TimeDelta::Min()).InMicroseconds(), max);
    EXPECT_TRUE((TimeTicks::Max() - TimeDelta::FromSeconds(1)).is_inf());
    EXPECT_EQ((TimeTicks::Max() - TimeTicks::Now()).InMicroseconds(), max);
    // A double this large cannot be converted to int64 with a defined result, so it must be caught
    // before the cast. NaN has no order to clamp by and gives the null time.
    EXPECT_TRUE(base::Time::FromSecondsSinceUnixEpoch(1e300).is_inf());
    EXPECT_TRUE(base::Time::FromSecondsSinceUnixEpoch(NAN).is_null());
}

TEST(TaskTest, MillionTasksFromAnotherThreadRunInOrder)
{
    SingleThreadTaskExecutor executor;
    constexpr int kTasks = 1000000;
    std::vector<int> seen;
    seen.reserve(kTasks);
    RunLoop loop;
    auto runner = executor.task_runner();
    auto quit = loop.QuitClosure();
    std::thread poster([&] {
        // i is copied because the task runs later. seen needs no lock: only tasks on the
        // executor's thread touch it.
        for (int i = 0; i < kTasks; ++i) runner->PostTask([&seen, i] { seen.push_back(i); });
        // Posted last, so if order holds it runs after all the numbers and none is left in the
        // queue.
        runner->PostTask(quit);
    });
    loop.Run();
    // Run can return while the poster is still inside its last PostTask, which uses runner and
    // quit.
    poster.join();
    ASSERT_EQ(seen.size(), static_cast<size_t>(kTasks));
    // ASSERT stops at the first wrong entry instead of reporting up to a million.
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[i], i);
}

TEST(TaskTest, DelayedTasksRunWhenDueInDueOrder)
{
    SingleThreadTaskExecutor executor;
    auto runner = executor.task_runner();
    RunLoop loop;
    std::vector<int> order;
    std::vector<int64_t> lateness;
    // Taken before any task is posted, so each due time is at least start plus the delay, and
    // lateness cannot be negative unless a task runs early.
    const TimeTicks start = TimeTicks::Now();
    // Sorted by due time the indices are 4 (0 ms), 1 and 3 (10 ms), 2 (20 ms) and 0 (30 ms).
    const int delays_ms[] = {30, 10, 20, 10, 0};
    for (int i = 0; i < 5; ++i) {
        TimeDelta delay = TimeDelta::FromMilliseconds(delays_ms[i]);
        runner->PostDelayedTask(
            [&, i, delay] {
                order.push_back(i);
                lateness.push_back(((TimeTicks::Now() - start) - delay).InMicroseconds());
                if (order.size() == 5) loop.Quit();
            },
            delay);
    }
    loop.Run();
    EXPECT_EQ(order, (std::vector<int>{4, 1, 3, 2, 0}));  // equal times keep posting order
    for (int64_t late : lateness) EXPECT_GE(late, 0);   // never early
}

TEST(TaskTest, NestedLoopQuitsAndOuterTasksSurvive)
{
    SingleThreadTaskExecutor executor;
    auto runner = executor.task_runner();
    RunLoop outer;
    std::vector<std::string> log;
    // When this task starts, outer-2 and the idle quit are already queued behind it. The two tasks
    // it posts go behind those, so inner.Run() passes through outer-2 and the quit before it
    // reaches inner-1.
    runner->PostTask([&] {
        log.push_back("outer-1");
        RunLoop inner;
        runner->PostTask([&] { log.push_back("inner-1"); inner.Quit(); });
        // Left in the queue when the inner loop stops. It may run after inner is gone because it
        // touches only log.
        runner->PostTask([&] { log.push_back("after-inner-quit"); });
        inner.Run();
        log.push_back("inner-returned");
    });
    runner->PostTask([&] { log.push_back("outer-2"); });
    // A plain quit would end the outer loop with after-inner-quit still queued. Quitting when idle
    // lets the queue empty first.
    runner->PostTask(outer.QuitWhenIdleClosure());
    outer.Run();
    // The inner loop ran the outer loop's second task (it was queued
    // first); nothing was lost and the outer loop went on after it.
    EXPECT_EQ(log, (std::vector<std::string>{"outer-1", "outer-2", "inner-1", "inner-returned",
                                             "after-inner-quit"}));
}

TEST(TaskTest, OuterQuitDuringInnerLoopWaitsForTheInnerLoop)
{
    SingleThreadTaskExecutor executor;
    auto runner = executor.task_runner();
    RunLoop outer;
    bool inner_done = false;
    runner->PostTask([&] {
        RunLoop inner;
        // Runs inside the inner loop, with outer.Run() further down the same stack. It can only
        // mark the outer loop, which returns after the inner one has finished 5 ms later.
        runner->PostTask([&] { outer.Quit(); });
        runner->PostDelayedTask([&] { inner_done = true; inner.Quit(); }, TimeDelta::FromMilliseconds(5));
        inner.Run();
    });
    outer.Run();
    EXPECT_TRUE(inner_done);
}

TEST(TaskTest, QuitClosuresAreSafeAnywhere)
{
    SingleThreadTaskExecutor executor;
    {
        RunLoop early;
        // A quit that comes before Run is remembered. Otherwise Run would wait for ever, as
        // nothing else is posted.
        early.Quit();
        early.Run();  // returns at once
    }
    base::OnceClosure stale;
    {
        RunLoop gone;
        stale = gone.QuitClosure();
    }
    stale();  // the loop is gone: a no-op
    RunLoop loop;
    // The closure is the thread's whole body and may run before or during Run. Both orders have to
    // end the loop.
    std::thread other(loop.QuitClosure());
    loop.Run();
    other.join();
}

TEST(TaskTest, DescriptorWatcherFiresOnOwnerThread)
{
    auto pump = std::make_unique<base::MessagePumpEpoll>();
    // The executor takes ownership of the pump on the next line, so the raw pointer is taken
    // first. It is valid only as long as the executor lives.
    base::MessagePumpEpoll* epoll = pump.get();
    SingleThreadTaskExecutor executor(std::move(pump));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    RunLoop loop;
    std::thread::id fired_on;
    std::string got;
    // Reads one byte per call although both may be ready. The callback therefore has to fire again
    // while data remains, or the loop would never quit.
    ASSERT_TRUE(epoll->WatchFileDescriptor(fds[0], [&] {
        char c;
        if (::read(fds[0], &c, 1) == 1) got += c;
        fired_on = std::this_thread::get_id();
        if (got.size() == 2) {
            // Stops the watch from inside its own callback, which has to be allowed.
            epoll->StopWatching(fds[0]);
            loop.Quit();
        }
    }));
    std::thread writer([&] { ASSERT_EQ(::write(fds[1], "ab", 2), 2); });
    loop.Run();
    writer.join();
    EXPECT_EQ(got, "ab");
    EXPECT_EQ(fired_on, std::this_thread::get_id());
    EXPECT_FALSE(epoll->WatchFileDescriptor(-1, [] {}));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(TaskTest, PostTaskAndReplyComesBackToThePoster)
{
    SingleThreadTaskExecutor executor;
    base::Thread worker("worker");
    ASSERT_TRUE(worker.Start());
    RunLoop loop;
    std::thread::id task_on, reply_on;
    // The task runs on the worker and the reply is posted back to the calling thread's runner, so
    // this thread needs its own executor and a running loop.
    worker.task_runner()->PostTaskAndReply([&] { task_on = std::this_thread::get_id(); },
                                           [&] { reply_on = std::this_thread::get_id(); loop.Quit(); });
    loop.Run();
    EXPECT_NE(task_on, std::this_thread::get_id());
    EXPECT_EQ(reply_on, std::this_thread::get_id());
    std::atomic<int> ran{0};
    for (int i = 0; i < 100; ++i) worker.task_runner()->PostTask([&] { ++ran; });
    // Keeps the runner beyond Stop, to show that a late post is refused with false.
    auto runner = worker.task_runner();
    worker.Stop();  // runs what was posted before it
    EXPECT_EQ(ran.load(), 100);
    EXPECT_FALSE(runner->PostTask([] {}));
}

TEST(TaskTest, TasksAfterTheExecutorAreRefused)
{
    std::shared_ptr<base::TaskRunner> runner;
    {
        SingleThreadTaskExecutor executor;
        runner = executor.task_runner();
        EXPECT_TRUE(runner->PostTask([] {}));
        EXPECT_TRUE(runner->RunsTasksInCurrentSequence());
    }
    EXPECT_FALSE(runner->PostTask([] {}));
    // The reply has to go to the caller's own runner, and this thread lost its one when the
    // executor went.
    EXPECT_FALSE(runner->PostTaskAndReply([] {}, [] {}));  // no current runner either
}

TEST(TimerTest, OneShotStopsAndRepeatingRepeats)
{
    SingleThreadTaskExecutor executor;
    RunLoop loop;
    base::OneShotTimer cancelled, fired;
    int cancelled_runs = 0, fired_runs = 0, repeats = 0;
    cancelled.Start(TimeDelta::FromMilliseconds(1), [&] { ++cancelled_runs; });
    cancelled.Stop();
    fired.Start(TimeDelta::FromMilliseconds(1), [&] { ++fired_runs; });
    // The expected total of 10 tells the cases apart: 1 would mean the first start won, 11 that
    // both ran.
    fired.Start(TimeDelta::FromMilliseconds(2), [&] { fired_runs += 10; });  // replaces the first
    base::RepeatingTimer repeating;
    repeating.Start(TimeDelta::FromMilliseconds(2), [&] {
        if (++repeats == 3) {
            repeating.Stop();
            // The 10 ms delay leaves room for several more 2 ms periods, so a fourth run after
            // Stop would show up in repeats.
            executor.task_runner()->PostDelayedTask(loop.QuitClosure(), TimeDelta::FromMilliseconds(10));
        }
    });
    loop.Run();
    EXPECT_EQ(cancelled_runs, 0);
    EXPECT_EQ(fired_runs, 10);
    EXPECT_EQ(repeats, 3);
    EXPECT_FALSE(repeating.IsRunning());
}

TEST(SynchronizationTest, WaitableEventAndBlockingPool)
{
    base::WaitableEvent automatic(base::WaitableEvent::ResetPolicy::AUTOMATIC);
    EXPECT_FALSE(automatic.TimedWait(TimeDelta::FromMilliseconds(1)));
    automatic.Signal();
    // A zero wait still consumes the signal, which the next check relies on.
    EXPECT_TRUE(automatic.TimedWait(TimeDelta()));
    EXPECT_FALSE(automatic.IsSignaled());  // reset by the wait

    // One worker: the second blocking task only runs because the pool adds
    // a worker for it; otherwise the first would wait for ever.
    base::WaitableEvent release, done;
    {
        base::ThreadPool pool(1);
        // The final true marks a task that may block. It holds the only worker until the second
        // task signals release.
        pool.PostTask([&] { release.TimedWait(TimeDelta::FromSeconds(10)); done.Signal(); }, true);
        pool.PostTask([&] { release.Signal(); }, true);
        EXPECT_TRUE(done.TimedWait(TimeDelta::FromSeconds(10)));
    }
    // The same with the one worker idle first: the two tasks posted before
    // it wakes must not both count on it.
    base::WaitableEvent ready, release_idle, done_idle;
    {
        base::ThreadPool pool(1);
        // Proves that the worker exists and has run something, so the sleep below finds it idle.
        pool.PostTask([&] { ready.Signal(); });
        ASSERT_TRUE(ready.TimedWait(TimeDelta::FromSeconds(10)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // back to waiting
        pool.PostTask([&] { release_idle.TimedWait(TimeDelta::FromSeconds(10)); done_idle.Signal(); }, true);
        pool.PostTask([&] { release_idle.Signal(); }, true);
        // Shorter than the 10 seconds the first task may wait, so a task that merely timed out
        // cannot make this pass.
        EXPECT_TRUE(done_idle.TimedWait(TimeDelta::FromSeconds(5)));
    }
}

}  // namespace
