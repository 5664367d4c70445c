/*
 * Drives Thread, CreatePThread, ThreadPool and Semaphore with real threads and checks status
 * codes, kernel-visible thread names, task counts and task order. CountingThread turns a worker
 * loop into atomics that a test polls through WaitUntil, while Gate parks pool workers inside a
 * task so that the queue behind them has a known length. The queue tests park a worker, wait until
 * it has really arrived, queue more work, then open the gate and stop the pool. Checks that
 * something has not happened yet follow a fixed sleep, so a slow machine makes them weaker but
 * does not make them fail.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "semaphore_ex.h"
#include "test_helpers.h"
#include "thread_ex.h"
#include "thread_pool.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace {

using MIVO::testing::WaitUntil;

// A Thread whose passes are counted and which can be held in Run.
class CountingThread : public Thread {
public:
    // Counts calls of Run, not passes of the loop: a pass that ReadyToWork turns down leaves it
    // alone.
    std::atomic<int> runs{0};
    std::atomic<bool> keepGoing{true};
    std::atomic<bool> ready{true};
    // Stays -1 until Run has called NotifyExitSync on its own object and stored the answer.
    std::atomic<int> selfExitResult{-1};
    std::atomic<bool> exitFromRun{false};
    // Guards seenName, a plain string written on the loop thread and read on the test thread.
    std::mutex nameMutex;
    std::string seenName;
    // Starts outside the nice range of -20 to 19, so a value that was never recorded cannot pass
    // for a real one.
    std::atomic<int> seenNice{-100};

protected:
    bool ReadyToWork() override { return ready.load(); }
    bool Run() override
    {
        // fetch_add returns the old value, so just the first call records. The counter is already
        // 1 before the name and niceness are stored, so seeing runs > 0 does not yet mean they can
        // be read.
        if (runs.fetch_add(1) == 0) {
            std::lock_guard<std::mutex> lock(nameMutex);
            seenName = MIVO::testing::CurrentThreadName();
            errno = 0;
            // On Linux, PRIO_PROCESS with id 0 reads the niceness of the calling thread, so this
            // shows what Start applied to this thread and not to the process.
            seenNice = getpriority(PRIO_PROCESS, 0);
        }
        if (exitFromRun) {
            // Made on the loop thread itself, where waiting for the loop to end would mean waiting
            // for itself.
            selfExitResult = static_cast<int>(NotifyExitSync());
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return keepGoing.load();
    }
};

TEST(ThreadTest, StartTwiceKeepsTheFirstThreadAndStopsOnRequest)
{
    CountingThread t;
    ASSERT_EQ(t.Start("worker"), ThreadStatus::Ok);
    // The loop is still alive, so a second Start must report that and leave the first thread in
    // place.
    EXPECT_EQ(t.Start("worker"), ThreadStatus::AlreadyRunning);
    ASSERT_TRUE(WaitUntil([&] { return t.runs.load() > 2; }));
    EXPECT_TRUE(t.IsRunning());
    EXPECT_EQ(t.NotifyExitSync(), ThreadStatus::Ok);
    // Checked with no wait in between: NotifyExitSync may return only after the loop has ended,
    // and it must also clear the pending flag so that a new Start is not stopped at once.
    EXPECT_FALSE(t.IsRunning());
    EXPECT_FALSE(t.IsExitPending());

    // It can be started again after it ended.
    int before = t.runs.load();
    ASSERT_EQ(t.Start("worker"), ThreadStatus::Ok);
    // The counter is not reset by a restart, so progress is measured against the value taken
    // before it.
    ASSERT_TRUE(WaitUntil([&] { return t.runs.load() > before; }));
    EXPECT_EQ(t.NotifyExitSync(), ThreadStatus::Ok);
}

TEST(ThreadTest, RunReturningFalseEndsTheLoopWithExitPending)
{
    CountingThread t;
    // Set before Start, so the very first Run already returns false and the count must end at
    // exactly 1.
    t.keepGoing = false;
    ASSERT_EQ(t.Start("once"), ThreadStatus::Ok);
    ASSERT_TRUE(WaitUntil([&] { return !t.IsRunning(); }));
    EXPECT_EQ(t.runs.load(), 1);
    // A loop that ends by itself leaves the exit flag set. NotifyExitSync clears it even though no
    // thread is left to stop.
    EXPECT_TRUE(t.IsExitPending());
    EXPECT_EQ(t.NotifyExitSync(), ThreadStatus::Ok);
    EXPECT_FALSE(t.IsExitPending());
}

TEST(ThreadTest, ReadyToWorkFalseSkipsRun)
{
    CountingThread t;
    // ReadyToWork is false from the first pass, which must end the loop without a single Run.
    t.ready = false;
    ASSERT_EQ(t.Start("lazy"), ThreadStatus::Ok);
    ASSERT_TRUE(WaitUntil([&] { return !t.IsRunning(); }));
    EXPECT_EQ(t.runs.load(), 0);
}

TEST(ThreadTest, NameIsCutTo15AndPriorityApplied)
{
    CountingThread t;
    // Linux thread names hold 15 characters plus the terminator, so these 20 letters end at 'o'.
    // Raising the niceness to 5 needs no privilege.
    ASSERT_EQ(t.Start("abcdefghijklmnopqrst", 5), ThreadStatus::Ok);
    ASSERT_TRUE(WaitUntil([&] { return t.runs.load() > 0; }));
    // Waiting for the loop to end makes sure the first Run has finished storing what the checks
    // below read.
    t.NotifyExitSync();
    std::lock_guard<std::mutex> lock(t.nameMutex);
    EXPECT_EQ(t.seenName, "abcdefghijklmno");
    EXPECT_EQ(t.seenNice.load(), 5);
}

TEST(ThreadTest, NotifyExitSyncFromRunReturnsOneWithoutDeadlock)
{
    CountingThread t;
    t.exitFromRun = true;
    ASSERT_EQ(t.Start("self"), ThreadStatus::Ok);
    ASSERT_TRUE(WaitUntil([&] { return !t.IsRunning(); }));
    EXPECT_EQ(t.selfExitResult.load(), static_cast<int>(ThreadStatus::CalledFromOwnThread));
}

TEST(ThreadTest, NeverStartedObjectReturnsZeroAtOnce)
{
    CountingThread t;
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.NotifyExitSync(), ThreadStatus::Ok);
    EXPECT_FALSE(t.IsExitPending());
}

TEST(ThreadTest, ManyWaitersAreAllWokenByTheEnd)
{
    CountingThread t;
    ASSERT_EQ(t.Start("shared"), ThreadStatus::Ok);
    std::vector<std::future<ThreadStatus>> waiters;
    for (int i = 0; i < 4; ++i) {
        // std::launch::async gives each waiter a thread of its own; deferred calls would run one
        // after another inside get() and never wait together.
        waiters.push_back(std::async(std::launch::async, [&] { return t.NotifyExitSync(); }));
    }
    for (auto& w : waiters) {
        EXPECT_EQ(w.get(), ThreadStatus::Ok);
    }
    EXPECT_FALSE(t.IsRunning());
}

TEST(ThreadTest, FailedCreationLeavesTheObjectIdle)
{
    CountingThread t;
    // No system gives a thread a 64 TiB stack.
    EXPECT_EQ(t.Start("huge", 0, size_t(1) << 46), ThreadStatus::CreateFailed);
    EXPECT_FALSE(t.IsRunning());
    // The failure sticks: NotifyExitSync hands back the status of the failed Start until a
    // successful Start replaces it.
    EXPECT_EQ(t.NotifyExitSync(), ThreadStatus::CreateFailed);
    EXPECT_EQ(t.Start("normal"), ThreadStatus::Ok);
    EXPECT_EQ(t.NotifyExitSync(), ThreadStatus::Ok);
}

// Lives on the test's stack and is written by a thread nobody joins, so the test may not return
// before `done` is set.
struct RoutineRecord {
    std::atomic<bool> done{false};
    std::string name;
    void* self = nullptr;
};

int Routine(void* arg)
{
    auto* rec = static_cast<RoutineRecord*>(arg);
    rec->name = MIVO::testing::CurrentThreadName();
    rec->self = arg;
    // Stored last: the test reads the plain fields `name` and `self` only after it has seen
    // `done`, and this atomic store is what orders them.
    rec->done = true;
    return 7;
}

TEST(ThreadTest, CreatePThreadRunsTheRoutineDetachedAndNamed)
{
    RoutineRecord rec;
    ThreadParam para;
    para.startRoutine = Routine;
    para.args = &rec;
    para.name = "routine-with-a-long-name";
    pthread_t id = 0;
    ASSERT_TRUE(CreatePThread(para, 256 * 1024, &id));
    EXPECT_NE(id, 0u);
    // A successful creation clears `args` in the caller's parameter block, so the block cannot be
    // reused without setting it again.
    EXPECT_EQ(para.args, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return rec.done.load(); }));
    // The 24-character name is cut after 15, which falls on the second hyphen after "with".
    EXPECT_EQ(rec.name, "routine-with-a-");
    EXPECT_EQ(rec.self, &rec);

    // A null parameter block gives -1 instead of being dereferenced.
    EXPECT_EQ(ThreadParam::Proxy(nullptr), -1);
}

// --- thread pool ---

TEST(ThreadPoolTest, WorkersAreNamedAfterThePool)
{
    ThreadPool pool("io");
    ASSERT_EQ(pool.Start(3), 0u);
    EXPECT_EQ(pool.GetThreadsNum(), 3u);
    // Read straight after Start with no polling, so each worker must already carry its name, the
    // pool name plus an index from 0, when Start returns.
    auto names = MIVO::testing::ThreadNames();
    EXPECT_EQ(names.count("io0"), 1u);
    EXPECT_EQ(names.count("io1"), 1u);
    EXPECT_EQ(names.count("io2"), 1u);
    pool.Stop();
}

TEST(ThreadPoolTest, StartArgumentsAndRestart)
{
    ThreadPool pool("args");
    // Zero and negative counts get the same code, and a refused Start leaves the pool usable: the
    // next one succeeds.
    EXPECT_EQ(pool.Start(0), 22u);
    EXPECT_EQ(pool.Start(-3), 22u);
    ASSERT_EQ(pool.Start(1), 0u);
    EXPECT_EQ(pool.Start(1), 38u);
    pool.Stop();
    // Stop does not make the pool startable again; the answer is the same as for a pool that is
    // running.
    EXPECT_EQ(pool.Start(1), 38u);
}

TEST(ThreadPoolTest, TasksRunInlineBeforeStartAndEmptyTasksAreIgnored)
{
    ThreadPool pool("inline");
    // Needs no lock, because before Start the task runs on the calling thread before AddTask
    // returns.
    std::thread::id ranOn;
    pool.AddTask([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // The caller's own callable runs, not a copy of it.
    struct Counter {
        int calls = 0;
        void operator()() { ++calls; }
    };
    ThreadPool::Task counter = Counter();
    pool.AddTask(counter);
    // target() points at the Counter stored inside `counter`. Had AddTask run a copy, this one
    // would still show 0 calls.
    EXPECT_EQ(counter.target<Counter>()->calls, 1);
    // Calling an empty std::function throws std::bad_function_call, so the inline path has to test
    // for it first.
    pool.AddTask(ThreadPool::Task());  // must not throw
    ASSERT_EQ(pool.Start(1), 0u);
    pool.AddTask(ThreadPool::Task());
    EXPECT_EQ(pool.GetCurTaskNum(), 0u);
    pool.Stop();
}

// A gate the workers wait at, so that queue contents are predictable.
class Gate {
public:
    // Counts the arrival and announces it before blocking, so WaitForWaiters sees a worker that is
    // about to sleep. After Open, later callers pass straight through.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_);
        ++waiting_;
        cv_.notify_all();
        cv_.wait(lock, [this] { return open_; });
    }
    // Opens for good; nothing closes the gate again.
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    // Gives up with false after 10 seconds, so a worker that never arrives fails the test instead
    // of hanging it.
    bool WaitForWaiters(int n)
    {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ >= n; });
    }

private:
    std::mutex m_;
    // Serves both directions, workers waiting for the opening and the test waiting for arrivals.
    // notify_one could wake the wrong side, hence notify_all.
    std::condition_variable cv_;
    // Total arrivals, guarded by m_. It never goes down, so it is not the number of threads
    // waiting right now.
    int waiting_ = 0;
    bool open_ = false;
};

TEST(ThreadPoolTest, BoundedQueueBlocksTheThirdAddUntilAWorkerTakesOne)
{
    ThreadPool pool("bound");
    // With the limit at 2, one task runs at the gate and two fill the queue, so the next AddTask
    // has to block. All four tasks add to `ran`, hence the 4 below.
    pool.SetMaxTaskNum(2);
    ASSERT_EQ(pool.Start(1), 0u);
    Gate gate;
    std::atomic<int> ran{0};
    pool.AddTask([&] { gate.Wait(); ++ran; });
    ASSERT_TRUE(gate.WaitForWaiters(1));  // the worker is busy
    pool.AddTask([&] { ++ran; });
    pool.AddTask([&] { ++ran; });
    EXPECT_EQ(pool.GetCurTaskNum(), 2u);  // queued, not the running one

    std::atomic<bool> thirdAdded{false};
    std::thread adder([&] {
        pool.AddTask([&] { ++ran; });
        thirdAdded = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(thirdAdded.load());
    gate.Open();
    // Returns only once the adder got its place, which needs the gate open and the worker taking a
    // queued task.
    adder.join();
    EXPECT_TRUE(thirdAdded.load());
    ASSERT_TRUE(WaitUntil([&] { return ran.load() == 4; }));
    pool.Stop();
}

TEST(ThreadPoolTest, OneWorkerTakesTasksInQueueOrder)
{
    ThreadPool pool("order");
    ASSERT_EQ(pool.Start(1), 0u);
    std::vector<int> seen;  // written by the one worker only
    std::atomic<int> ran{0};
    // Half queued behind a held worker, half added while it drains.
    Gate gate;
    pool.AddTask([&] { gate.Wait(); });
    ASSERT_TRUE(gate.WaitForWaiters(1));
    for (int i = 0; i < 2000; ++i) {
        // Tasks 0 to 999 pile up behind the held worker; 1000 to 1999 are added while it is
        // emptying the queue, so adding and taking overlap.
        if (i == 1000) {
            gate.Open();
        }
        // `i` is captured by value because the loop has moved on by the time the task runs.
        pool.AddTask([&seen, &ran, i] {
            seen.push_back(i);
            // Comes after push_back, so a count of 2000 means the vector is complete.
            ran.fetch_add(1);
        });
    }
    ASSERT_TRUE(WaitUntil([&] { return ran.load() == 2000; }));
    pool.Stop();
    ASSERT_EQ(seen.size(), 2000u);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(seen[i], i);
    }
}

// Each worker must pick up a task while the others hold theirs, whether the
// workers were polling (short gap) or asleep (long gap) when the tasks came.
TEST(ThreadPoolTest, EveryWorkerIsWokenForTasksThatWait)
{
    constexpr int WORKERS = 4;
    struct Round {
        Gate gate;
        std::atomic<int> ran{0};
    };
    // A list keeps its elements in place as it grows. The tasks hold references to their Round,
    // and a Gate, with its mutex, could not be moved.
    std::list<Round> rounds;  // outlives the pool: a failed round leaves tasks behind
    ThreadPool pool("wake");
    ASSERT_EQ(pool.Start(WORKERS), 0u);
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(i % 2 == 0 ? 10 : 5000));
        Round& round = rounds.emplace_back();
        for (int t = 0; t < WORKERS; ++t) {
            pool.AddTask([&round] {
                round.gate.Wait();
                round.ran.fetch_add(1);
            });
        }
        // A worker at the gate cannot take a second task, so four arrivals mean four different
        // workers, each woken for one task.
        bool allTaken = round.gate.WaitForWaiters(WORKERS);
        size_t queued = pool.GetCurTaskNum();
        // Opened before the assertion: a fatal failure leaves the function at once, and workers
        // parked at a closed gate could never finish.
        round.gate.Open();
        ASSERT_TRUE(allTaken) << "round " << i << ", still queued " << queued;
        EXPECT_EQ(queued, 0u);
        ASSERT_TRUE(WaitUntil([&] { return round.ran.load() == WORKERS; })) << "round " << i;
    }
    pool.Stop();
}

TEST(ThreadPoolTest, UnboundedQueueNeverBlocks)
{
    ThreadPool pool("free");
    // No SetMaxTaskNum call comes before this, so the default limit is what is tested.
    ASSERT_EQ(pool.Start(1), 0u);
    Gate gate;
    pool.AddTask([&] { gate.Wait(); });
    ASSERT_TRUE(gate.WaitForWaiters(1));
    for (int i = 0; i < 1000; ++i) {
        pool.AddTask([] {});
    }
    EXPECT_EQ(pool.GetCurTaskNum(), 1000u);
    gate.Open();
    pool.Stop();
}

TEST(ThreadPoolTest, StopReleasesWaitingAddersAndLaterTasksAreDropped)
{
    // Created before the pool so that the warning about the dropped task falls within its
    // lifetime.
    MIVO::testing::LogCapture capture;
    auto pool = std::make_unique<ThreadPool>("stop");
    pool->SetMaxTaskNum(1);
    ASSERT_EQ(pool->Start(1), 0u);
    Gate gate;
    std::atomic<int> ran{0};
    pool->AddTask([&] { gate.Wait(); });
    ASSERT_TRUE(gate.WaitForWaiters(1));
    pool->AddTask([&] { ++ran; });  // fills the queue
    auto blocked = std::async(std::launch::async, [&] { pool->AddTask([&] { ++ran; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Stop needs a thread of its own, since the worker is still held at the gate. The blocked
    // adder has to be let go while that is so, before the gate opens.
    std::thread stopper([&] { pool->Stop(); });
    EXPECT_EQ(blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    gate.Open();
    stopper.join();

    pool->AddTask([&] { ++ran; });  // after Stop: returns at once, not run
    // Of the three counting tasks only the queued one may run, and whether it does depends on
    // timing. The blocked and the late one must be dropped.
    EXPECT_LE(ran.load(), 1);
    bool warned = false;
    for (const auto& r : capture.WaitFor(1)) {
        warned = warned || (r.level == 5 && r.message.find("task dropped") != std::string::npos);
    }
    EXPECT_TRUE(warned);
}

TEST(ThreadPoolTest, StopFromAWorkerNeitherThrowsNorDeadlocks)
{
    auto pool = std::make_shared<ThreadPool>("self");
    ASSERT_EQ(pool->Start(2), 0u);
    std::promise<void> stopped;
    // Stop has to spare the calling worker when it joins: a std::thread that joins itself throws
    // or deadlocks.
    pool->AddTask([&] {
        pool->Stop();
        stopped.set_value();
    });
    // May be taken after the worker has set the value, because the promise's shared state keeps
    // it.
    auto f = stopped.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    pool->Stop();  // again from outside: joins what is left
}

TEST(ThreadPoolTest, FailedThreadCreationReturnsTheErrno)
{
    if (MIVO::testing::UnderSanitizer()) {
        GTEST_SKIP() << "address-space limits do not mix with sanitizer shadow memory";
    }
    // In a child: cap the address space just above what is in use, so
    // that no new thread stack fits.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child does the work so that the limit dies with it. It reports through its exit code, as
    // a failed gtest check here would not reach the parent, and _exit skips the parent's inherited
    // exit handlers.
    if (pid == 0) {
        std::ifstream status("/proc/self/status");
        std::string line;
        long vmKb = 0;
        while (std::getline(status, line)) {
            // The label is 7 characters long, so substr(7) starts at the number, which the kernel
            // gives in kB; stol skips the blanks.
            if (line.rfind("VmSize:", 0) == 0) {
                vmKb = std::stol(line.substr(7));
            }
        }
        struct rlimit lim = {};
        // Leaves 1 MiB above present use. For example, 50000 kB in use gives (50000 + 1024) * 1024
        // = 52248576 bytes.
        lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(vmKb + 1024) * 1024;
        if (setrlimit(RLIMIT_AS, &lim) != 0) {
            _exit(90);
        }
        // Freed stacks of earlier tests may be reused, so ask for more
        // threads than such a cache can hold.
        ThreadPool pool("nomem");
        uint32_t code = pool.Start(200);
        // A failed Start keeps the workers it did create. There must be fewer than 200 of them,
        // yet enough to serve the task below.
        size_t made = pool.GetThreadsNum();
        std::atomic<bool> ran{false};
        pool.AddTask([&] { ran = true; });
        bool served = WaitUntil([&] { return ran.load(); });
        pool.Stop();
        if (code != 11 || made >= 200 || !served) {
            fprintf(stderr, "code %u threads %zu served %d\n", code, made, served);
            _exit(91);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Fails if a signal ended the child. Exit code 90 means the limit could not be set, 91 that a
    // check on the pool failed.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ThreadPoolTest, ManyProducersAllTasksRunOnce)
{
    ThreadPool pool("many");
    // Four producers push 500 tasks each through 16 places, so they keep meeting a full queue; a
    // lost wake-up or task would leave the sum below 2000.
    pool.SetMaxTaskNum(16);
    ASSERT_EQ(pool.Start(4), 0u);
    std::atomic<int> sum{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                pool.AddTask([&] { sum.fetch_add(1); });
            }
        });
    }
    for (auto& t : producers) {
        t.join();
    }
    ASSERT_TRUE(WaitUntil([&] { return sum.load() == 2000 && pool.GetCurTaskNum() == 0; }));
    pool.Stop();
}

// --- semaphore ---

TEST(SemaphoreTest, WaitBlocksUntilPostAndPermitsAreCounted)
{
    // Two permits cover two Waits; a third would block, as the semaphore starting at zero shows
    // next.
    Semaphore two(2);
    two.Wait();
    two.Wait();  // both return at once

    Semaphore zero(0);
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        zero.Wait();
        passed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(passed.load());
    zero.Post();
    waiter.join();
    EXPECT_TRUE(passed.load());
}

TEST(SemaphoreTest, GuardsACriticalSectionAcrossThreads)
{
    // One permit makes it a mutex. Without exclusion, the plain increments could overwrite each
    // other and end below 4 * 2000.
    Semaphore sem(1);
    int shared = 0;  // TSan checks the semaphore orders these
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                sem.Wait();
                ++shared;
                sem.Post();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(shared, 8000);
}

}  // namespace
}  // namespace MIVO
