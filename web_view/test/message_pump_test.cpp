#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "base/task.h"
#include "mivo_adapter_helper.h"
#include "port/base/message_loop/message_pump_mivo.h"
#include "support/kit_log.h"
#include "support/test_root.h"
#include "web_adapter_testing.h"

namespace {

using base::MessagePump;
using base::MessagePumpForUI;
using MIVO::Pexa::Testing::AdapterTestFace;

constexpr uint64_t kProbe = MessagePumpForUI::kIdleProbe;

// Reads the eventfd's counter and puts it back, so the pump sees it as is.
uint64_t PeekCounter(int fd)
{
    uint64_t value = 0;
    if (read(fd, &value, sizeof(value)) != sizeof(value)) return 0;
    EXPECT_EQ(write(fd, &value, sizeof(value)), static_cast<ssize_t>(sizeof(value)));
    return value;
}

bool Readable(int fd)
{
    struct pollfd p {fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

bool TimerArmed(int fd)
{
    struct itimerspec spec {};
    timerfd_gettime(fd, &spec);
    return spec.it_value.tv_sec != 0 || spec.it_value.tv_nsec != 0;
}

// A delegate with a scripted answer: `ready` DoWork calls report more work
// ready now, then `next` is reported.
class ScriptedDelegate : public MessagePump::Delegate {
public:
    MessagePump::NextWorkInfo DoWork() override
    {
        ++work;
        MessagePump::NextWorkInfo info;
        info.delayed_run_time = ready > 0 ? (--ready, MessagePump::NextWorkInfo::kReadyNow) : next;
        return info;
    }
    bool DoIdleWork() override
    {
        ++idle;
        return false;
    }
    int work = 0;
    int idle = 0;
    int ready = 0;
    int64_t next = MessagePump::NextWorkInfo::kNoDelayedWork;
};

class MessagePumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        web_view_test::Root();
        AdapterTestFace::Reset();
    }
    void TearDown() override { AdapterTestFace::Reset(); }
};

TEST_F(MessagePumpTest, WakeUpsCoalesceAndTheProbeRunsIdleWorkOnce)
{
    MessagePumpForUI pump;
    ScriptedDelegate delegate;
    pump.AttachDelegate(&delegate);
    pump.ScheduleWork();
    pump.ScheduleWork();
    EXPECT_EQ(PeekCounter(pump.immediate_fd()), 2u);

    delegate.ready = 2;
    pump.OnImmediateWorkReadable();
    EXPECT_EQ(delegate.work, 3);  // until nothing is ready
    EXPECT_EQ(delegate.idle, 0);
    EXPECT_EQ(PeekCounter(pump.immediate_fd()), kProbe);

    // A wake-up between the probe's write and its read: no probe run, the
    // pump yields once more.
    pump.ScheduleWork();
    EXPECT_EQ(PeekCounter(pump.immediate_fd()), kProbe + 1);
    pump.OnImmediateWorkReadable();
    EXPECT_EQ(delegate.idle, 0);
    EXPECT_EQ(PeekCounter(pump.immediate_fd()), kProbe);

    pump.OnImmediateWorkReadable();
    EXPECT_EQ(delegate.idle, 1);
    EXPECT_FALSE(Readable(pump.immediate_fd()));
    EXPECT_FALSE(TimerArmed(pump.delayed_fd()));  // no delayed work: no timer
}

TEST_F(MessagePumpTest, TheTimerIsArmedOncePerTimeAndAgainAfterItFired)
{
    MessagePumpForUI pump;
    ScriptedDelegate delegate;
    pump.AttachDelegate(&delegate);
    MessagePump::NextWorkInfo info;
    info.delayed_run_time = base::MonotonicMicros() + 60 * 1000000;
    pump.ScheduleDelayedWork(info);
    ASSERT_TRUE(TimerArmed(pump.delayed_fd()));
    struct itimerspec spec {};
    timerfd_gettime(pump.delayed_fd(), &spec);
    EXPECT_GT(spec.it_value.tv_sec, 50);
    EXPECT_EQ(spec.it_interval.tv_sec, 0);

    // Disarmed behind the pump's back: the same time is not armed again.
    struct itimerspec off {};
    timerfd_settime(pump.delayed_fd(), 0, &off, nullptr);
    pump.ScheduleDelayedWork(info);
    EXPECT_FALSE(TimerArmed(pump.delayed_fd()));

    // The delayed callback forgets the armed time; its delegate asks for the
    // same time again and gets it.
    delegate.next = info.delayed_run_time;
    pump.OnDelayedWorkReadable();
    EXPECT_EQ(delegate.work, 1);
    EXPECT_EQ(delegate.idle, 1);
    EXPECT_TRUE(TimerArmed(pump.delayed_fd()));

    // Ready work after a delayed run goes through ScheduleWork.
    delegate.ready = 1;
    pump.OnDelayedWorkReadable();
    EXPECT_EQ(PeekCounter(pump.immediate_fd()), 1u);
    EXPECT_EQ(delegate.idle, 1);
}

TEST_F(MessagePumpTest, NanosecondsSaturate)
{
    struct Case {
        int64_t micros, nanos;
    } cases[] = {
        {0, 0},
        {1, 1000},
        {-1, -1000},
        {9223372036854775, 9223372036854775000},
        {9223372036854776, INT64_MAX},
        {INT64_MAX, INT64_MAX},
        {-9223372036854776, INT64_MIN},
        {INT64_MIN, INT64_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(base::MicrosToNanosSaturated(c.micros), c.nanos) << c.micros;

    // The largest time arms the timer at the saturated absolute time.
    MessagePumpForUI pump;
    MessagePump::NextWorkInfo info;
    info.delayed_run_time = INT64_MAX - 1;
    pump.ScheduleDelayedWork(info);
    EXPECT_TRUE(TimerArmed(pump.delayed_fd()));
}

TEST_F(MessagePumpTest, AfterQuitNothingRunsAndTheDescriptorsDrain)
{
    MessagePumpForUI pump;
    ScriptedDelegate delegate;
    pump.AttachDelegate(&delegate);
    pump.ScheduleWork();
    pump.Quit();
    pump.Quit();
    EXPECT_TRUE(pump.quitting());
    EXPECT_FALSE(Readable(pump.immediate_fd()));  // Quit drained it

    pump.ScheduleWork();  // still written
    ASSERT_TRUE(Readable(pump.immediate_fd()));
    pump.OnImmediateWorkReadable();
    EXPECT_FALSE(Readable(pump.immediate_fd()));
    MessagePump::NextWorkInfo info;
    info.delayed_run_time = 1;
    pump.ScheduleDelayedWork(info);
    EXPECT_FALSE(TimerArmed(pump.delayed_fd()));
    pump.OnDelayedWorkReadable();
    EXPECT_EQ(delegate.work, 0);
    EXPECT_EQ(delegate.idle, 0);
}

TEST_F(MessagePumpTest, ListenerRejectsForeignDescriptors)
{
    web_view_test::KitLog log;
    MessagePumpForUI pump;
    base::EventHandlerFileDescriptorListener listener(&pump, pump.immediate_fd(), pump.delayed_fd());
    // 7 unless the pump happens to own that number here.
    int foreign = (pump.immediate_fd() == 7 || pump.delayed_fd() == 7) ? 1007 : 7;
    listener.OnReadable(-1);
    listener.OnReadable(foreign);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "EventHandlerFileDescriptorListener error fd"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "EventHandlerFileDescriptorListener invalid fd: " + std::to_string(foreign)));
}

TEST_F(MessagePumpTest, AdapterFailures)
{
    web_view_test::KitLog log;
    {
        AdapterTestFace::SetNull("GetEventHandlerAdapter");
        MessagePumpForUI pump;
        EXPECT_EQ(pump.immediate_fd(), -1);
        EXPECT_EQ(pump.delayed_fd(), -1);
        pump.ScheduleWork();  // nothing to write to, nothing happens
        EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "MessagePumpForUI creat event handler adapter failed"));
        AdapterTestFace::SetNull("GetEventHandlerAdapter", false);
    }
    {
        // The second registration is refused: one line, the descriptors stay.
        AdapterTestFace::InjectFailure("event_handler.add", 2);
        MessagePumpForUI pump;
        EXPECT_GE(pump.immediate_fd(), 0);
        EXPECT_GE(pump.delayed_fd(), 0);
        EXPECT_EQ(log.Count(logging::LOGGING_ERROR, "MessagePumpForUI AddFileDescriptorListener failed"), 1);
    }
}

TEST_F(MessagePumpTest, RunStopsTheProcess)
{
    EXPECT_DEATH(
        {
            MessagePumpForUI pump;
            ScriptedDelegate delegate;
            pump.Run(&delegate);
        },
        "MessagePumpForUI::Run");
}

// A UI thread as the platform has it: the thread's event handler loop runs,
// and the kit's executor is attached to the pump on it.
class UiThread {
public:
    UiThread()
    {
        std::promise<void> ready;
        thread_ = std::thread([this, &ready] {
            base::SingleThreadTaskExecutor executor(std::make_unique<MessagePumpForUI>());
            pump_ = static_cast<MessagePumpForUI*>(executor.pump());
            attached_ = executor.AttachToMessagePump();
            runner_ = executor.task_runner();
            // Kept by the object, so that a Quit from the test's thread
            // never meets a destroyed loop.
            loop_ = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetEventHandlerAdapter();
            pthread_getcpuclockid(pthread_self(), &cpu_clock_);
            ready.set_value();
            loop_->Run();
            // Tasks still queued are dropped with the executor.
        });
        ready.get_future().wait();
    }
    ~UiThread()
    {
        Stop();
    }
    void Stop()
    {
        if (!thread_.joinable()) return;
        loop_->Quit();
        thread_.join();
    }
    std::shared_ptr<base::TaskRunner> runner() { return runner_; }
    MessagePumpForUI* pump() { return pump_; }
    bool attached() const { return attached_; }
    int64_t CpuNanos()
    {
        struct timespec ts {};
        clock_gettime(cpu_clock_, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

private:
    std::thread thread_;
    MessagePumpForUI* pump_ = nullptr;
    std::unique_ptr<MIVO::Pexa::EventHandlerAdapter> loop_;
    std::shared_ptr<base::TaskRunner> runner_;
    clockid_t cpu_clock_{};
    bool attached_ = false;
};

TEST_F(MessagePumpTest, AMillionPostedTasksRunInOrderOnTheEventHandler)
{
    UiThread ui;
    ASSERT_TRUE(ui.attached());
    constexpr int kTasks = 1000000;
    std::vector<int> seen;
    seen.reserve(kTasks);
    std::promise<void> done;
    // Two posters: each one's tasks keep their order.
    std::atomic<int> last_other{-1};
    std::atomic<bool> other_in_order{true};
    std::thread other([&] {
        for (int i = 0; i < 1000; ++i) {
            ui.runner()->PostTask([&, i] {
                if (last_other.exchange(i) != i - 1) other_in_order = false;
            });
        }
    });
    for (int i = 0; i < kTasks; ++i) {
        ui.runner()->PostTask([&seen, i] { seen.push_back(i); });
    }
    other.join();
    ui.runner()->PostTask([&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
    ASSERT_EQ(seen.size(), static_cast<size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[i], i);
    EXPECT_TRUE(other_in_order);
    EXPECT_EQ(last_other, 999);
}

TEST_F(MessagePumpTest, DelayedTasksRunWhenDueAmongThePlatformsEvents)
{
    UiThread ui;
    std::promise<int64_t> ran;
    int64_t posted = base::MonotonicMicros();
    ui.runner()->PostDelayedTask([&] { ran.set_value(base::MonotonicMicros()); }, base::TimeDelta::FromMilliseconds(30));
    std::future<int64_t> at = ran.get_future();
    ASSERT_EQ(at.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_GE(at.get() - posted, 30000);
}

TEST_F(MessagePumpTest, AfterQuitTheThreadStaysIdle)
{
    UiThread ui;
    std::promise<void> quit;
    ui.runner()->PostTask([&] {
        base::SingleThreadTaskExecutor::Current()->Quit();
        quit.set_value();
    });
    quit.get_future().wait();
    std::atomic<int> ran{0};
    int64_t before = ui.CpuNanos();
    for (int i = 0; i < 50; ++i) {
        ui.runner()->PostTask([&] { ++ran; });  // each post writes the eventfd
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int64_t used = ui.CpuNanos() - before;
    EXPECT_EQ(ran, 0);
    // A thread spinning on a readable descriptor would use the whole 250 ms.
    EXPECT_LT(used, 60 * 1000000) << used;
    EXPECT_FALSE(Readable(ui.pump()->immediate_fd()));
}

}  // namespace
