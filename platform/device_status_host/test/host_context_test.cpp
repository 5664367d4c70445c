#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "host_context.h"
#include "mivo_testing/wait_until.h"

using namespace MIVO::Kovra::DeviceStatus;
using MIVO::testing::WaitUntil;

TEST(HostTimers, IdsAreDistinctAndBadTimersAreRefused)
{
    HostContext context;
    ITimerManager& timers = context.GetTimerManager();
    std::set<int32_t> ids;
    for (int i = 0; i < 20; ++i) {
        int32_t id = timers.AddTimer(10000, 1, [] {});
        ASSERT_GE(id, 0);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 20u);
    EXPECT_LT(timers.AddTimer(10, 1, nullptr), 0);
    EXPECT_LT(timers.AddTimer(-1, 1, [] {}), 0);
    EXPECT_LT(timers.AddTimer(10, 0, [] {}), 0);
    EXPECT_EQ(timers.RemoveTimer(*ids.begin()), 0);
    EXPECT_EQ(timers.RemoveTimer(*ids.begin()), -1);
    context.Stop();
    EXPECT_LT(timers.AddTimer(10, 1, [] {}), 0);
}

TEST(HostTimers, RunRepeatCountTimesThenStop)
{
    HostContext context;
    std::atomic<int> runs{0};
    ASSERT_GE(context.GetTimerManager().AddTimer(5, 3, [&runs] { ++runs; }), 0);
    ASSERT_TRUE(WaitUntil([&runs] { return runs.load() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(runs.load(), 3);
}

// The thread sleeps until the earliest timer: one added with an earlier
// time wakes it, and removing the earliest leaves the later ones on time.
TEST(HostTimers, AnEarlierTimerRunsOnTimeWhileTheThreadSleepsOnALaterOne)
{
    HostContext context;
    ITimerManager& timers = context.GetTimerManager();
    std::atomic<int> late{0};
    std::atomic<int> early{0};
    ASSERT_GE(timers.AddTimer(60000, 1, [&late] { ++late; }), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto start = std::chrono::steady_clock::now();
    ASSERT_GE(timers.AddTimer(20, 1, [&early] { ++early; }), 0);
    ASSERT_TRUE(WaitUntil([&early] { return early.load() == 1; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    int32_t removed = timers.AddTimer(30, 1, [] { ADD_FAILURE() << "a removed timer ran"; });
    ASSERT_GE(timers.AddTimer(60, 1, [&early] { ++early; }), 0);
    EXPECT_EQ(timers.RemoveTimer(removed), 0);
    ASSERT_TRUE(WaitUntil([&early] { return early.load() == 2; }));
    EXPECT_EQ(late.load(), 0);
}

// The handler removes its own timer while holding a lock that the test
// thread holds around its own RemoveTimer of a second timer: neither call
// may wait for the other's handler.
TEST(HostTimers, RemovalFromInsideAHandlerNeitherDeadlocksNorWaits)
{
    HostContext context;
    ITimerManager& timers = context.GetTimerManager();
    std::mutex adapterLock;
    std::atomic<int> runs{0};
    std::atomic<int32_t> selfId{-1};
    std::atomic<bool> inHandler{false};
    std::atomic<bool> release{false};
    selfId = timers.AddTimer(1, 100, [&] {
        ++runs;
        EXPECT_EQ(timers.RemoveTimer(selfId), 0);
        inHandler = true;
        while (!release) {
            std::this_thread::yield();
        }
        std::lock_guard<std::mutex> lock(adapterLock);
    });
    ASSERT_GE(selfId.load(), 0);
    ASSERT_TRUE(WaitUntil([&inHandler] { return inHandler.load(); }));
    {
        // The handler is running and will want adapterLock: removing a timer
        // under it must return at once.
        std::lock_guard<std::mutex> lock(adapterLock);
        int32_t other = timers.AddTimer(10000, 1, [] {});
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(timers.RemoveTimer(other), 0);
        EXPECT_EQ(timers.RemoveTimer(selfId), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        release = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(runs.load(), 1);
}

TEST(HostDelegateTasks, RunInPostingOrderOnOneThread)
{
    HostContext context;
    std::mutex mutex;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(context.GetDelegateTasks().PostAsyncTask([&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
            return 0;
        }),
                  0);
    }
    EXPECT_NE(context.GetDelegateTasks().PostAsyncTask(nullptr), 0);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return order.size() == 50;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

namespace {

class RecordingObserver : public IDeviceObserver {
public:
    void OnDeviceAdded(std::shared_ptr<IDevice> device) override { events.push_back("+" + std::to_string(device->GetId())); }
    void OnDeviceRemoved(std::shared_ptr<IDevice> device) override
    {
        events.push_back("-" + std::to_string(device->GetId()));
    }
    std::vector<std::string> events;
};

std::shared_ptr<IDevice> MakeDevice(int32_t id)
{
    HostDeviceInfo info;
    info.id = id;
    info.name = "dev" + std::to_string(id);
    return std::make_shared<HostDevice>(info);
}

}  // namespace

TEST(HostDeviceManager, ObserversAreWeakAndRetriggerReplaysCurrentDevices)
{
    HostContext context;
    DeviceManager& devices = context.Devices();
    devices.AddDevice(MakeDevice(3));
    devices.AddDevice(MakeDevice(1));
    auto early = std::make_shared<RecordingObserver>();
    ASSERT_EQ(devices.AddDeviceObserver(early), 0);
    ASSERT_EQ(devices.AddDeviceObserver(early), 0);
    devices.AddDevice(MakeDevice(2));
    devices.RemoveDevice(3);
    devices.RemoveDevice(42);
    EXPECT_EQ(early->events, (std::vector<std::string>{"+2", "-3"}));

    ASSERT_EQ(devices.RetriggerHotplug(early), 0);
    EXPECT_EQ(early->events, (std::vector<std::string>{"+2", "-3", "+1", "+2"}));

    std::weak_ptr<IDeviceObserver> gone;
    {
        auto shortLived = std::make_shared<RecordingObserver>();
        gone = shortLived;
        devices.AddDeviceObserver(gone);
    }
    devices.AddDevice(MakeDevice(5));
    EXPECT_EQ(devices.AddDeviceObserver(gone), -1);
    EXPECT_EQ(devices.RetriggerHotplug(gone), -1);
    devices.RemoveDeviceObserver(early);
    devices.RemoveDevice(5);
    EXPECT_EQ(early->events.back(), "+5");
}

// A task or a timer handler may stop its own host thread.
TEST(HostContext, ThreadsMayBeStoppedFromTheirOwnWork)
{
    auto context = std::make_unique<HostContext>();
    std::atomic<int> done{0};
    DelegateTasks& tasks = static_cast<DelegateTasks&>(context->GetDelegateTasks());
    TimerManager& timers = static_cast<TimerManager&>(context->GetTimerManager());
    ASSERT_EQ(tasks.PostAsyncTask([&tasks, &done] {
        tasks.Stop();
        ++done;
        return 0;
    }),
              0);
    ASSERT_GE(timers.AddTimer(1, 1, [&timers, &done] {
        timers.Stop();
        ++done;
    }),
              0);
    ASSERT_TRUE(WaitUntil([&done] { return done.load() == 2; }));
    EXPECT_NE(tasks.PostAsyncTask([] { return 0; }), 0);
    context.reset();
}
