// The C API's argument checks, attributes, executor and coroutine tasks and
// the tuning entries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "eu/execute_unit.h"
#include "eu/worker_manager.h"
#include "sched/scheduler.h"
#include "test_util.h"
#include "util/counters.h"
#include "shared_log_capture.h"
#include "vulog/testing/log_capture.h"

namespace {

using namespace qrun_test;
using MIVO::testing::LogCapture;

bool HasLine(const std::vector<MIVO::testing::LogRecord>& records, const std::string& text)
{
    for (const auto& r : records) {
        if (r.message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(AttrTest, QosConversionAndDefaults)
{
    qrun_task_attr_t attr;
    ASSERT_EQ(qrun_task_attr_init(&attr), 0);
    EXPECT_EQ(qrun_task_attr_get_qos(&attr), 2);
    EXPECT_STREQ(qrun_task_attr_get_name(&attr), "");
    EXPECT_EQ(qrun_task_attr_get_delay(&attr), 0u);
    struct {
        int in;
        int stored;
    } cases[] = {{-5, -1}, {-1, -1}, {0, 0}, {5, 5}, {6, 2}, {7, 2}};
    for (auto c : cases) {
        qrun_task_attr_set_qos(&attr, c.in);
        EXPECT_EQ(qrun_task_attr_get_qos(&attr), c.stored) << c.in;
    }
    qrun_task_attr_set_name(&attr, "worker-task");
    EXPECT_STREQ(qrun_task_attr_get_name(&attr), "worker-task");
    qrun_task_attr_set_delay(&attr, 1234);
    EXPECT_EQ(qrun_task_attr_get_delay(&attr), 1234u);
    qrun_task_attr_set_coroutine_type(&attr, 1);
    EXPECT_EQ(qrun_task_attr_get_coroutine_type(&attr), 0);
    qrun_task_attr_destroy(&attr);
    EXPECT_EQ(qrun::QoSInside(9), 5);
    EXPECT_EQ(qrun::QoSInside(-3), -1);
}

TEST(AttrTest, NullArgumentsAreLoggedAndHarmless)
{
    SetQRUNLogLevel(0);
    LogCapture& capture = qrun_test::FreshLogCapture();
    EXPECT_EQ(qrun_task_attr_init(nullptr), -1);
    EXPECT_EQ(qrun_task_attr_get_qos(nullptr), 2);
    EXPECT_EQ(qrun_task_attr_get_name(nullptr), nullptr);
    EXPECT_EQ(qrun_task_attr_get_delay(nullptr), 0u);
    EXPECT_EQ(qrun_task_attr_get_coroutine_type(nullptr), 1);
    qrun_task_attr_set_name(nullptr, "x");
    EXPECT_EQ(qrun_submit_h_base(nullptr, nullptr, nullptr, nullptr), nullptr);
    qrun_task_handle_destroy(nullptr);
    qrun_wait_deps(nullptr);
    auto records = capture.WaitFor(9);
    EXPECT_TRUE(HasLine(records, ":qrun_task_attr_init:"));
    EXPECT_TRUE(HasLine(records, "attr should be a valid address\n"));
    EXPECT_TRUE(HasLine(records, "attr or name not valid\n"));
    EXPECT_TRUE(HasLine(records, ":qrun_submit_h_base:"));
    EXPECT_TRUE(HasLine(records, "function handler should not be empty\n"));
    EXPECT_TRUE(HasLine(records, "input task handle is invalid\n"));
    EXPECT_TRUE(HasLine(records, "deps should not be empty\n"));
    SetQRUNLogLevel(1);
}

TEST(TuningTest, WorkerNumberAndStackSizeChecks)
{
    SetQRUNLogLevel(0);
    LogCapture& capture = qrun_test::FreshLogCapture();
    EXPECT_EQ(qrun_set_cpu_worker_max_num(6, 4), -1);
    EXPECT_EQ(qrun_set_worker_stack_size(2, 2047), EINVAL);
    EXPECT_EQ(qrun_set_worker_stack_size(6, 65536), EINVAL);
    qrun_os_sched_attr sched{};
    EXPECT_EQ(qrun_set_cgroup_attr(2, nullptr), -1);
    EXPECT_EQ(qrun_set_cgroup_attr(2, &sched), -1);
    auto records = capture.WaitFor(4);
    EXPECT_TRUE(HasLine(records, "qos[6] is invalid.\n"));
    EXPECT_TRUE(HasLine(records, "qos [2] or stack size [2047] is invalid.\n"));
    EXPECT_TRUE(HasLine(records, "attr should not be empty\n"));

    // QoS 1 has no worker yet in this program: the size is stored rounded
    // up to pages, and a worker whose size the system refuses still runs.
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    ASSERT_EQ(qrun_set_worker_stack_size(1, 10000), 0);
    auto& ctl = qrun::ExecuteUnit::Instance().GetWorkerManager()->GetGroupCtl()[1];
    EXPECT_EQ(ctl.workerStackSize, (10000 + page - 1) / page * page);
    qrun_task_attr_t attr;
    qrun_task_attr_init(&attr);
    qrun_task_attr_set_qos(&attr, 1);
    std::atomic<bool> ran{false};
    Submit([&] { ran = true; }, {}, {}, &attr);
    qrun_wait();
    EXPECT_TRUE(ran);
    EXPECT_EQ(qrun_set_worker_stack_size(1, 65536), -1);
    qrun_task_attr_destroy(&attr);
    records = capture.WaitFor(1);
    EXPECT_TRUE(HasLine(records, "Stack size can be set only when there is no worker.\n"));
    SetQRUNLogLevel(1);
}

std::atomic<int> g_uvRuns{0};
std::atomic<uint64_t> g_uvType{0};

void UvFunc(qrun_executor_task* task, qrun_qos_t)
{
    g_uvType = task->type;
    g_uvRuns++;
}

TEST(CounterTest, CountsFromManyThreadsAllAddUp)
{
    // More threads than the counters have shards, so some share one.
    constexpr int kThreads = 40;
    constexpr int kEach = 5000;
    auto before = qrun::ReadTaskCounters();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kEach; ++i) {
                TaskWakeCounterInc();
                TaskSwitchCounterInc();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    auto after = qrun::ReadTaskCounters();
    EXPECT_EQ(after.wake - before.wake, static_cast<uint32_t>(kThreads * kEach));
    EXPECT_EQ(after.switched - before.switched, static_cast<uint32_t>(kThreads * kEach));
    EXPECT_EQ(after.pending, before.pending);
}

TEST(CounterTest, ThreadsThatComeAndGoInWavesLoseNoCount)
{
    // Each wave has more threads than there are shards of their own, and
    // every wave after the first takes the shards the one before left:
    // a shard written by two threads at once would lose counts. The last
    // counts of each thread come from a thread-local destructor.
    constexpr int kWaves = 3;
    constexpr int kThreads = 80;
    constexpr int kEach = 2000;
    struct CountsAtExit {
        ~CountsAtExit()
        {
            for (int i = 0; i < kEach; ++i) {
                TaskPendingCounterInc();
            }
        }
    };
    auto before = qrun::ReadTaskCounters();
    for (int wave = 0; wave < kWaves; ++wave) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([] {
                thread_local CountsAtExit atExit;
                (void)atExit;
                for (int i = 0; i < kEach; ++i) {
                    TaskWakeCounterInc();
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
    }
    auto after = qrun::ReadTaskCounters();
    EXPECT_EQ(after.wake - before.wake, static_cast<uint32_t>(kWaves * kThreads * kEach));
    EXPECT_EQ(after.pending - before.pending, static_cast<uint32_t>(kWaves * kThreads * kEach));
}

TEST(ExecutorTaskTest, OtherTypesRunTheTypeTwoFunction)
{
    qrun_executor_task_register_func(UvFunc, qrun_executor_task_type_uv);
    qrun_executor_task task{};
    task.type = 3;
    task.queueLink.prev = task.queueLink.next = &task.queueLink;
    qrun_executor_task_submit(&task, nullptr);
    ASSERT_TRUE(WaitFor([] { return g_uvRuns.load() == 1; }));
    EXPECT_EQ(g_uvType.load(), 3u);
    // Dequeued links point at themselves: cancelling now finds nothing.
    auto before = qrun::ReadTaskCounters();
    EXPECT_EQ(qrun_executor_task_cancel(&task, 2), 0);
    EXPECT_EQ(qrun::ReadTaskCounters().finish, before.finish);
    EXPECT_EQ(qrun_executor_task_cancel(&task, -1), 0);
    EXPECT_EQ(qrun_executor_task_cancel(nullptr, 2), 0);

    qrun_task_attr_t attr;
    qrun_task_attr_init(&attr);
    qrun_task_attr_set_delay(&attr, 10);
    qrun_executor_task_submit(&task, &attr);
    qrun_task_attr_destroy(&attr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_uvRuns.load(), 1);
}

TEST(ExecutorTaskTest, QueuedExecutorTaskCanBeCancelled)
{
    // Queued directly, without notifying any worker of QoS 0.
    qrun_executor_task task{};
    task.type = qrun_executor_task_type_uv;
    task.queueLink.prev = task.queueLink.next = &task.queueLink;
    auto* manager = qrun::ExecuteUnit::Instance().GetWorkerManager();
    {
        std::lock_guard<std::mutex> guard(manager->GetSleepCtl(0).mutex);
        qrun::QRUNScheduler::Instance().GetScheduler(0).WakeupNodeImpl(qrun::ExecutorLink(&task));
    }
    auto before = qrun::ReadTaskCounters();
    EXPECT_EQ(qrun_executor_task_cancel(&task, 0), 1);
    EXPECT_EQ(qrun::ReadTaskCounters().finish, before.finish + 1);
    EXPECT_EQ(qrun::QRUNScheduler::Instance().GetScheduler(0).RQSizeImpl(), 0);
}

struct Coroutine {
    std::atomic<int> runs{0};
    std::atomic<bool> destroyed{false};
    std::atomic<void*> self{nullptr};
};

qrun_coroutine_ret_t CoExec(void* data)
{
    auto* co = static_cast<Coroutine*>(data);
    if (++co->runs == 1) {
        co->self = qrun_get_current_task();
        return qrun_coroutine_pending;
    }
    return qrun_coroutine_ready;
}

void CoDestroy(void* data)
{
    static_cast<Coroutine*>(data)->destroyed = true;
}

TEST(CoroutineTaskTest, PendingCoroutineFinishesAfterWake)
{
    Coroutine co;
    qrun_submit_coroutine(&co, CoExec, CoDestroy, nullptr, nullptr, nullptr);
    ASSERT_TRUE(WaitFor([&] {
        auto* io = static_cast<qrun::qrun_executor_io_task*>(co.self.load());
        return io != nullptr && io->status.load() == qrun::EXECUTOR_IO_PENDING;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(co.runs.load(), 1);
    EXPECT_FALSE(co.destroyed);
    qrun_wake_coroutine(co.self.load());
    ASSERT_TRUE(WaitFor([&] { return co.destroyed.load(); }));
    EXPECT_EQ(co.runs.load(), 2);
}

qrun_coroutine_ret_t WakeSelfExec(void* data)
{
    auto* co = static_cast<Coroutine*>(data);
    if (++co->runs == 1) {
        // Pending now; the wake of the running task requeues it.
        qrun_wake_coroutine(qrun_get_current_task());
        return qrun_coroutine_pending;
    }
    return qrun_coroutine_ready;
}

TEST(CoroutineTaskTest, WokenCoroutineRunsAgainAndIsDestroyed)
{
    Coroutine co;
    qrun_submit_coroutine(&co, WakeSelfExec, CoDestroy, nullptr, nullptr, nullptr);
    ASSERT_TRUE(WaitFor([&] { return co.destroyed.load(); }));
    EXPECT_EQ(co.runs.load(), 2);
}

TEST(CoroutineTaskTest, NullExecIsRefused)
{
    SetQRUNLogLevel(0);
    LogCapture& capture = qrun_test::FreshLogCapture();
    qrun_submit_coroutine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    qrun_wake_coroutine(nullptr);
    auto records = capture.WaitFor(2);
    EXPECT_TRUE(HasLine(records, "input invalid, exec==nullptr\n"));
    EXPECT_TRUE(HasLine(records, "Task is nullptr\n"));
    EXPECT_EQ(qrun_get_current_task(), nullptr);
    SetQRUNLogLevel(1);
}

}  // namespace
