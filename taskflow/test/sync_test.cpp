// Task-aware mutex, condition variable, sleep, the delayed worker and
// runtime threads.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "co/coroutine.h"
#include "mivo_testing/thread_names.h"
#include "qrun/qrun.h"
#include "sync/sync.h"
#include "test_util.h"
#include "shared_log_capture.h"
#include "vulog/testing/log_capture.h"

#if defined(__SANITIZE_THREAD__)
// GCC announces the thread sanitizer with a macro, Clang through __has_feature. The __has_feature
// call sits in an #if of its own because a preprocessor without it could not parse it inside a
// combined condition.
#define QRUN_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QRUN_TEST_TSAN 1
#endif
#endif

namespace {

using namespace qrun_test;

#ifdef QRUN_TEST_TSAN
// The thread sanitizer counts every coroutine's fiber against its limit of
// 8128 threads.
constexpr int MANY_WAITERS = 4000;
#else
constexpr int MANY_WAITERS = 10000;
#endif

// Views the opaque public mutex as the runtime's own type so that a test can read its waiter
// count. It fits plain mutexes; a recursive one keeps its inner mutex behind other fields, see
// Layout further down.
qrun::mutexPrivate* Priv(qrun_mutex_t* m)
{
    return reinterpret_cast<qrun::mutexPrivate*>(m);
}

// Gives an absolute deadline on the monotonic clock, the form the timed wait takes. The sum is
// made in nanoseconds and then split, so a carry reaches the seconds: 5 s 999999000 ns plus 2000
// ns is 6000001000 ns, hence 6 s and 1000 ns. A negative delta gives a deadline already past.
timespec MonoIn(std::chrono::nanoseconds delta)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    int64_t ns = static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec + delta.count();
    ts.tv_sec = ns / 1000000000LL;
    ts.tv_nsec = ns % 1000000000LL;
    return ts;
}

bool ThreadNamed(const std::string& name)
{
    return MIVO::testing::ThreadNames().count(name) != 0;
}

class SyncTest : public ::testing::Test {
protected:
    // Runs once, before the suite's first test, so both settings are in place before any of its
    // tasks is submitted.
    static void SetUpTestSuite()
    {
        // Thousands of suspended tasks: small stacks keep the mappings small.
        qrun::CoStackAttr::Instance()->size = 256 * 1024;
        ASSERT_EQ(qrun_set_cpu_worker_max_num(qrun_qos_default, 8), 0);
    }
};

TEST_F(SyncTest, ManyCondWaitersOnEightWorkers)
{
    constexpr int N = MANY_WAITERS;
    qrun_mutex_t mtx;
    qrun_cond_t cond;
    ASSERT_EQ(qrun_mutex_init(&mtx, nullptr), 0);
    ASSERT_EQ(qrun_cond_init(&cond, nullptr), 0);
    // The mutex guards waiting and go, so plain types do; done is counted outside the lock and has
    // to be atomic.
    int waiting = 0;
    bool go = false;
    std::atomic<int> done{0};
    for (int i = 0; i < N; ++i) {
        // If a waiting task kept its worker, the count would stop at 8, the number of workers, far
        // below N.
        Submit([&] {
            qrun_mutex_lock(&mtx);
            ++waiting;
            // The flag is tested again after every wake, so a wake that comes before go is set
            // sends the task back to waiting.
            while (!go) {
                qrun_cond_wait(&cond, &mtx);
            }
            qrun_mutex_unlock(&mtx);
            done.fetch_add(1);
        });
    }
    // Every task reaches its wait only if waiting tasks free their workers.
    ASSERT_TRUE(WaitFor([&] {
        // A task raises the count under the lock and gives the lock up by waiting. Seeing N here
        // therefore means that the tasks are already waiting on the condition, not just about to.
        qrun_mutex_lock(&mtx);
        bool all = waiting == N;
        qrun_mutex_unlock(&mtx);
        return all;
    }, std::chrono::seconds(60)));
    qrun_mutex_lock(&mtx);
    go = true;
    qrun_mutex_unlock(&mtx);
    // Broadcast until every waiter is through, as a late waker would.
    ASSERT_TRUE(WaitFor([&] {
        qrun_cond_broadcast(&cond);
        return done.load() == N;
    }, std::chrono::seconds(60)));
    // The counter reaches N while the last task bodies may still be returning. They refer to
    // locals of this function, so the runtime has to be idle before the condition is destroyed and
    // the function ends.
    qrun_wait();
    EXPECT_EQ(qrun_cond_destroy(&cond), 0);
}

TEST_F(SyncTest, MutexWaitersWakeInRequestOrder)
{
    qrun_mutex_t mtx;
    ASSERT_EQ(qrun_mutex_init(&mtx, nullptr), 0);
    ASSERT_EQ(qrun_mutex_lock(&mtx), 0);
    // Needs no lock of its own: the tasks append while holding the mutex, and the test reads it
    // after qrun_wait.
    std::vector<int> order;
    for (int i = 1; i <= 3; ++i) {
        Submit([&, i] {
            qrun_mutex_lock(&mtx);
            order.push_back(i);
            qrun_mutex_unlock(&mtx);
        });
        // Holds back the next submission until task i is queued on the mutex. Without this step
        // the workers could run the three tasks in any order, and the expected 1, 2, 3 would prove
        // nothing.
        ASSERT_TRUE(WaitFor([&] { return Priv(&mtx)->WaiterCount() == static_cast<size_t>(i); }));
    }
    // 16 is the answer for a mutex held elsewhere. The call returns without joining the three
    // waiters.
    EXPECT_EQ(qrun_mutex_trylock(&mtx), 16);
    qrun_mutex_unlock(&mtx);
    qrun_wait();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(qrun_mutex_trylock(&mtx), 0);
    qrun_mutex_unlock(&mtx);
}

TEST_F(SyncTest, MutexExcludesTasksAndThreads)
{
    qrun_mutex_t mtx;
    ASSERT_EQ(qrun_mutex_init(&mtx, nullptr), 0);
    // Deliberately not atomic: two holders at once could lose an increment, and the total would
    // fall short of 17 * 2000 = 34000.
    long counter = 0;
    constexpr int PER = 2000;
    for (int i = 0; i < 16; ++i) {
        Submit([&] {
            for (int k = 0; k < PER; ++k) {
                qrun_mutex_lock(&mtx);
                ++counter;
                qrun_mutex_unlock(&mtx);
                // Yields at k = 0, 256, ... 1792, eight times per task and outside the lock, so
                // that tasks interleave on the workers instead of running straight through.
                if (k % 256 == 0) {
                    qrun_yield();
                }
            }
        });
    }
    // Contends from outside the runtime, where a blocked caller is a thread and not a task that
    // can be suspended.
    std::thread plain([&] {
        for (int k = 0; k < PER; ++k) {
            qrun_mutex_lock(&mtx);
            ++counter;
            qrun_mutex_unlock(&mtx);
        }
    });
    plain.join();
    qrun_wait();
    EXPECT_EQ(counter, 17L * PER);
}

TEST_F(SyncTest, RecursiveMutexOwnership)
{
    qrun_mutex_t mtx;
    ASSERT_EQ(qrun_recursive_mutex_init(&mtx, nullptr), 0);
    ASSERT_EQ(qrun_recursive_mutex_lock(&mtx), 0);
    EXPECT_EQ(qrun_recursive_mutex_trylock(&mtx), 0);  // owner: count 2
    std::atomic<int> other{-1};
    // Probes the mutex from a fresh thread, which cannot be the owner. A successful probe unlocks
    // again, so the mutex is left as it was found, and the join makes the result ready before it
    // is read.
    auto otherTry = [&] {
        std::thread t([&] {
            other = qrun_recursive_mutex_trylock(&mtx);
            if (other == 0) {
                qrun_recursive_mutex_unlock(&mtx);
            }
        });
        t.join();
        return other.load();
    };
    // A non-owner's unlock changes nothing.
    std::thread([&] { qrun_recursive_mutex_unlock(&mtx); }).join();
    EXPECT_EQ(otherTry(), 16);
    // Takes the count from 2 to 1, so the next probe still gets 16; the second unlock brings it to
    // 0 and the probe succeeds.
    qrun_recursive_mutex_unlock(&mtx);
    EXPECT_EQ(otherTry(), 16);
    qrun_recursive_mutex_unlock(&mtx);
    EXPECT_EQ(otherTry(), 0);

    // Task owners are told apart from each other and from the thread.
    std::atomic<int> inTask{-1};
    ASSERT_EQ(qrun_recursive_mutex_lock(&mtx), 0);
    // The test's thread owns the mutex here, so a task gets 16 even though no other task is
    // involved.
    Submit([&] { inTask = qrun_recursive_mutex_trylock(&mtx); });
    qrun_wait();
    EXPECT_EQ(inTask.load(), 16);
    qrun_recursive_mutex_unlock(&mtx);
    Submit([&] {
        qrun_recursive_mutex_lock(&mtx);
        qrun_recursive_mutex_lock(&mtx);
        // The task gives up its worker while holding the mutex twice and may resume on another
        // one. Ownership has to follow the task and not the thread beneath it, or the unlock after
        // this would count as a stranger's.
        qrun_yield();
        qrun_recursive_mutex_unlock(&mtx);
        // One of the two locks is released by now, so this raises the count from 1 back to 2, and
        // two unlocks must follow. The result was 16 from the earlier task, so the 0 checked below
        // comes from this call.
        inTask = qrun_recursive_mutex_trylock(&mtx);
        qrun_recursive_mutex_unlock(&mtx);
        qrun_recursive_mutex_unlock(&mtx);
    });
    qrun_wait();
    EXPECT_EQ(inTask.load(), 0);
    EXPECT_EQ(otherTry(), 0);
}

TEST_F(SyncTest, RecursiveTryLockNeverBlocksOnAnUnrecordedHolder)
{
    // The inner lock is held but no owner recorded yet: the window of a
    // concurrent lock between taking the inner mutex and recording itself.
    qrun_mutex_t mtx;
    ASSERT_EQ(qrun_recursive_mutex_init(&mtx, nullptr), 0);
    // Mirrors how a recursive mutex lies in its public storage. Field order and types have to
    // follow the runtime's own record, or the cast below reaches the wrong bytes.
    struct Layout {
        uint64_t owner;
        uint32_t count;
        qrun::fast_mutex guard;
        qrun::mutexPrivate inner;
    };
    auto* layout = reinterpret_cast<Layout*>(&mtx);
    // Locks the inner mutex directly, which bypasses the code that records owner and count.
    ASSERT_TRUE(layout->inner.try_lock());
    // The start value -1 means that the trylock has not returned yet, which tells a blocked call
    // from a refused one.
    std::atomic<int> ret{-1};
    std::thread t([&] { ret = qrun_recursive_mutex_trylock(&mtx); });
    ASSERT_TRUE(WaitFor([&] { return ret.load() != -1; }, std::chrono::seconds(10)));
    t.join();
    EXPECT_EQ(ret.load(), 16);
    layout->inner.unlock();
}

TEST_F(SyncTest, TimedWaitDeadlines)
{
    qrun_mutex_t mtx;
    qrun_cond_t cond;
    ASSERT_EQ(qrun_mutex_init(&mtx, nullptr), 0);
    ASSERT_EQ(qrun_cond_init(&cond, nullptr), 0);
    std::atomic<int> taskPast{-1};
    std::atomic<int> taskShort{-1};
    std::atomic<int> taskRealtime{-1};
    Submit([&] {
        qrun_mutex_lock(&mtx);
        timespec past = MonoIn(-std::chrono::milliseconds(1));
        // A timed-out wait comes back with the mutex held again, which is why the second wait
        // follows without another lock and a single unlock ends the body.
        taskPast = qrun_cond_timedwait(&cond, &mtx, &past);
        timespec soon = MonoIn(std::chrono::milliseconds(20));
        taskShort = qrun_cond_timedwait(&cond, &mtx, &soon);
        qrun_mutex_unlock(&mtx);
    });
    qrun_wait();
    EXPECT_EQ(taskPast.load(), 110);
    EXPECT_EQ(taskShort.load(), 110);

    // A realtime-clock deadline read on the monotonic clock lies decades
    // ahead: only the signal ends the wait.
    std::atomic<bool> queued{false};
    Submit([&] {
        qrun_mutex_lock(&mtx);
        timespec rt;
        clock_gettime(CLOCK_REALTIME, &rt);
        // Set while the mutex is held, just before the wait. It says that the task is close to
        // waiting, not that it waits already.
        queued = true;
        taskRealtime = qrun_cond_timedwait(&cond, &mtx, &rt);
        qrun_mutex_unlock(&mtx);
    });
    ASSERT_TRUE(WaitFor([&] { return queued.load(); }));
    // Leaves time for a wrong early return. Measured on the realtime clock this deadline would
    // have passed at once, and the result would no longer be -1.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(taskRealtime.load(), -1);
    // A signal sent before the task waits has no effect, so the poll signals again until the
    // result changes.
    ASSERT_TRUE(WaitFor([&] {
        qrun_mutex_lock(&mtx);
        qrun_cond_signal(&cond);
        qrun_mutex_unlock(&mtx);
        return taskRealtime.load() != -1;
    }));
    qrun_wait();
    EXPECT_EQ(taskRealtime.load(), 0);

    // Plain threads: a past deadline times out, a signal ends the wait.
    qrun_mutex_lock(&mtx);
    timespec past = MonoIn(-std::chrono::milliseconds(1));
    EXPECT_EQ(qrun_cond_timedwait(&cond, &mtx, &past), 110);
    bool flag = false;
    // The mutex is held from before this thread starts until the wait below releases it, so the
    // signal cannot come ahead of the wait and be lost.
    std::thread signaller([&] {
        qrun_mutex_lock(&mtx);
        flag = true;
        qrun_cond_signal(&cond);
        qrun_mutex_unlock(&mtx);
    });
    timespec later = MonoIn(std::chrono::seconds(30));
    int ret = 0;
    // The deadline is absolute, so waiting again after a wake without the flag does not extend the
    // 30 seconds. The loop ends on the flag or on a non-zero result.
    while (!flag && ret == 0) {
        ret = qrun_cond_timedwait(&cond, &mtx, &later);
    }
    // Must come before the join: after a time-out the signaller may still need the mutex to
    // finish.
    qrun_mutex_unlock(&mtx);
    signaller.join();
    EXPECT_EQ(ret, 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(qrun_cond_destroy(&cond), 0);
}

TEST_F(SyncTest, TimedWaitSignalledAtItsDeadlineWakesOnce)
{
    // Notifier and time-out race on every wait; a double wake or a double
    // free of the entry shows up as a crash, a hang or a sanitizer report.
    constexpr int TASKS = 4;
#ifdef QRUN_TEST_TSAN
    constexpr int RUNS = 2500;
#else
    constexpr int RUNS = 25000;
#endif
    qrun_mutex_t mtx;
    qrun_cond_t cond;
    ASSERT_EQ(qrun_mutex_init(&mtx, nullptr), 0);
    ASSERT_EQ(qrun_cond_init(&cond, nullptr), 0);
    std::atomic<int> zero{0};
    std::atomic<int> timedOut{0};
    std::atomic<int> other{0};
    // Tells the signaller when to stop; it reaches zero once the tasks have left their loops.
    std::atomic<int> running{TASKS};
    for (int t = 0; t < TASKS; ++t) {
        Submit([&, t] {
            for (int i = 0; i < RUNS; ++i) {
                qrun_mutex_lock(&mtx);
                // Deadlines run from 0 to 19 microseconds ahead and differ between tasks in the
                // same round: i = 18 gives 18 for task 0 and 21 % 20 = 1 for task 3. Some have
                // passed before the wait begins, others expire close to a signal.
                timespec ts = MonoIn(std::chrono::microseconds((i + t) % 20));
                int ret = qrun_cond_timedwait(&cond, &mtx, &ts);
                qrun_mutex_unlock(&mtx);
                (ret == 0 ? zero : ret == 110 ? timedOut : other).fetch_add(1);
            }
            running.fetch_sub(1);
        });
    }
    std::thread signaller([&] {
        int i = 0;
        while (running.load() != 0) {
            // Alternates the two calls, starting with a broadcast, and holds no lock, so a
            // notification can fall at any point of a wait or a time-out.
            if (++i % 2 == 0) {
                qrun_cond_signal(&cond);
            } else {
                qrun_cond_broadcast(&cond);
            }
        }
    });
    qrun_wait();
    signaller.join();
    EXPECT_EQ(other.load(), 0);
    // Accounts for each wait exactly once, as signalled or timed out: 4 * 25000 = 100000 results,
    // or 10000 under the thread sanitizer.
    EXPECT_EQ(zero.load() + timedOut.load(), TASKS * RUNS);
    EXPECT_EQ(qrun_cond_destroy(&cond), 0);
}

TEST_F(SyncTest, SleepFromTasksAndTheDelayedWorker)
{
    std::atomic<int> slept{0};
    auto start = std::chrono::steady_clock::now();
    Submit([&] {
        EXPECT_EQ(qrun_usleep(0), 0);
        EXPECT_EQ(qrun_usleep(20000), 0);
        slept = 1;
    });
    qrun_wait();
    EXPECT_EQ(slept.load(), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_TRUE(ThreadNamed("OS_QRUN_Delay"));
    EXPECT_EQ(qrun_usleep(1000), 0);  // off-task: the thread sleeps

    // Equal deadlines run in registration order; a past one is refused.
    static std::mutex orderLock;
    static std::vector<qrun::WaitEntry*> order;
    // Sized once and left alone: the entries' addresses are registered below and compared
    // afterwards, so the vector must not reallocate.
    std::vector<qrun::WaitEntry> entries(8);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    for (auto& e : entries) {
        ASSERT_TRUE(qrun::DelayedWakeup(deadline, &e, [](qrun::WaitEntry* we) {
            std::lock_guard<std::mutex> guard(orderLock);
            order.push_back(we);
        }));
    }
    // The clock reading is taken before the call, so the deadline is no longer ahead when it is
    // examined.
    EXPECT_FALSE(qrun::DelayedWakeup(std::chrono::steady_clock::now(), &entries[0], [](qrun::WaitEntry*) {}));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> guard(orderLock);
        return order.size() == entries.size();
    }));
    std::lock_guard<std::mutex> guard(orderLock);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(order[i], &entries[i]);
    }
}

TEST_F(SyncTest, RuntimeThreads)
{
    // Each body that runs adds one, so the value counts the runs: 42 and 43 after the joins, 44
    // after the detached one.
    static int value = 41;
    auto body = [](void* arg) -> void* {
        ++*static_cast<int*>(arg);
        return arg;
    };
    qrun_thread_t thr = nullptr;
    ASSERT_EQ(qrun_thread_create(&thr, nullptr, body, &value), 0);
    void* res = nullptr;
    EXPECT_EQ(qrun_thread_join(thr, &res), 0);
    EXPECT_EQ(res, &value);
    EXPECT_EQ(value, 42);

    ASSERT_EQ(qrun_thread_create(&thr, nullptr, body, &value), 0);
    EXPECT_EQ(qrun_thread_join(thr, nullptr), 0);
    EXPECT_EQ(value, 43);

    // Detached: later calls on the handle are refused, never a read of the
    // freed record.
    ASSERT_EQ(qrun_thread_create(&thr, nullptr, body, &value), 0);
    EXPECT_EQ(qrun_thread_detach(thr), 0);
    // A detached thread cannot be joined, so this wait is what makes its increment visible before
    // the value is checked.
    qrun_wait();
    EXPECT_EQ(qrun_thread_detach(thr), 22);
    EXPECT_EQ(qrun_thread_join(thr, &res), 22);
    EXPECT_EQ(value, 44);

    // Even a zeroed attribute object is refused, with -1, while a missing handle or body gives 22.
    // The value staying at 44 shows that none of the three calls ran the body.
    qrun_thread_attr_t attr{};
    EXPECT_EQ(qrun_thread_create(&thr, &attr, body, &value), -1);
    EXPECT_EQ(qrun_thread_create(nullptr, nullptr, body, &value), 22);
    EXPECT_EQ(qrun_thread_create(&thr, nullptr, nullptr, &value), 22);
    qrun_wait();
    EXPECT_EQ(value, 44);
}

TEST(SyncApiTest, NullObjectsAndAttributes)
{
    MIVO::testing::LogCapture& capture = qrun_test::FreshLogCapture();
    // These objects are static because the table holds plain function pointers. A lambda converts
    // to one only without captures, and it can still name statics.
    static qrun_mutex_t m;
    static qrun_cond_t c;
    static qrun_mutexattr_t ma{};
    static timespec ts{};
    // Each line names the entry point that refused the call and says why.
    struct Case {
        int (*call)();
        int want;
        const char* func;
        const char* text;
    } cases[] = {
        {[] { return qrun_mutex_init(nullptr, nullptr); }, 22, "qrun_mutex_init", "mutex should not be empty"},
        {[] { return qrun_mutex_init(&m, &ma); }, -1, "qrun_mutex_init", "only support normal mutex"},
        {[] { return qrun_mutex_lock(nullptr); }, 22, "qrun_mutex_lock", "mutex should not be empty"},
        {[] { return qrun_mutex_unlock(nullptr); }, 22, "qrun_mutex_unlock", "mutex should not be empty"},
        {[] { return qrun_mutex_trylock(nullptr); }, 22, "qrun_mutex_trylock", "mutex should not be empty"},
        {[] { return qrun_mutex_destroy(nullptr); }, 22, "qrun_mutex_destroy", "mutex should not be empty"},
        {[] { return qrun_recursive_mutex_init(nullptr, nullptr); }, 22, "qrun_recursive_mutex_init",
         "mutex should not be empty"},
        {[] { return qrun_recursive_mutex_init(&m, &ma); }, -1, "qrun_recursive_mutex_init",
         "only support normal mutex"},
        {[] { return qrun_recursive_mutex_lock(nullptr); }, 22, "qrun_recursive_mutex_lock",
         "mutex should not be empty"},
        {[] { return qrun_recursive_mutex_trylock(nullptr); }, 22, "qrun_recursive_mutex_trylock",
         "mutex should not be empty"},
        {[] { return qrun_recursive_mutex_unlock(nullptr); }, 22, "qrun_recursive_mutex_unlock",
         "mutex should not be empty"},
        {[] { return qrun_recursive_mutex_destroy(nullptr); }, 22, "qrun_recursive_mutex_destroy",
         "mutex should not be empty"},
        {[] { return qrun_cond_init(nullptr, nullptr); }, 22, "qrun_cond_init", "cond should not be empty"},
        {[] { return qrun_cond_signal(nullptr); }, 22, "qrun_cond_signal", "cond should not be empty"},
        {[] { return qrun_cond_broadcast(nullptr); }, 22, "qrun_cond_broadcast", "cond should not be empty"},
        {[] { return qrun_cond_destroy(nullptr); }, 22, "qrun_cond_destroy", "cond should not be empty"},
        {[] { return qrun_cond_wait(&c, nullptr); }, 22, "qrun_cond_wait", "cond and mutex should not be empty"},
        {[] { return qrun_cond_timedwait(&c, &m, nullptr); }, 22, "qrun_cond_timedwait",
         "cond, mutex and time_point should not be empty"},
        {[] { return qrun_cond_timedwait(nullptr, &m, &ts); }, 22, "qrun_cond_timedwait",
         "cond, mutex and time_point should not be empty"},
        {[] { return qrun_thread_join(nullptr, nullptr); }, 22, "qrun_thread_join", "thr should not be empty"},
        {[] { return qrun_thread_detach(nullptr); }, 22, "qrun_thread_detach", "thr should not be empty"},
    };
    for (const Case& cs : cases) {
        EXPECT_EQ(cs.call(), cs.want) << cs.func << ": " << cs.text;
        // One call at a time: the socket queues only a few datagrams.
        std::string func = std::string(":") + cs.func + ":";
        bool found = false;
        for (const auto& r : capture.Take()) {
            // Name and reason have to stand in the same record; finding them in two separate
            // messages is not enough.
            bool both = r.message.find(func) != std::string::npos && r.message.find(cs.text) != std::string::npos;
            found = found || both;
        }
        EXPECT_TRUE(found) << cs.func << ": " << cs.text;
    }
}

}  // namespace
