// Pollers of fds and timers, the C API that drives them through the
// workers, and sync_io.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "mivo_testing/thread_names.h"
#include "qrun/qrun.h"
#include "sync/poller.h"
#include "test_util.h"

namespace {

using namespace qrun_test;
using qrun::Poller;

// Drives Poller directly on the test's own thread, where callbacks run inside PollOnce, and then
// the C API and sync_io, where workers run them and the test has to wait. A Pipe gives a
// descriptor that becomes readable with Write and stays so until Drain, so one byte can serve
// several polls or waiters. Data is handed over as a bare pointer, so whatever it points to must
// live until the callback has run or is deregistered.
struct Pipe {
    // EXPECT and not ASSERT: the fatal form contains a return statement that a constructor doesn't
    // allow.
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe()
    {
        close(fds[0]);
        close(fds[1]);
    }
    void Write() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
    void Drain()
    {
        char c;
        ASSERT_EQ(read(fds[0], &c, 1), 1);
    }
    int fds[2];
};

// Record gets nothing but its data pointer, so it reaches the list through this global. It points
// at a local of the running test and is valid only during it.
std::vector<int>* g_order;
// The number itself travels in the pointer value, which is never dereferenced.
void Record(void* data)
{
    g_order->push_back(static_cast<int>(reinterpret_cast<intptr_t>(data)));
}

TEST(PollerTest, TimersRunInDeadlineOrderAndStopsPreventThem)
{
    Poller poller;
    std::vector<int> order;
    g_order = &order;
    // Handles count up from 0, so 0 is a valid handle and -1 means refusal, as for the missing
    // callback below.
    EXPECT_EQ(poller.RegisterTimer(0, reinterpret_cast<void*>(1), Record), 0);
    EXPECT_EQ(poller.RegisterTimer(0, reinterpret_cast<void*>(2), Record), 1);
    int stopped = poller.RegisterTimer(0, reinterpret_cast<void*>(3), Record);
    int later = poller.RegisterTimer(100000, reinterpret_cast<void*>(4), Record);
    EXPECT_EQ(poller.RegisterTimer(0, nullptr, nullptr), -1);
    EXPECT_EQ(poller.GetTimerStatus(stopped), 0);
    EXPECT_EQ(poller.DeregisterTimer(stopped), 0);
    EXPECT_EQ(poller.GetTimerStatus(stopped), -1);
    // PollOnce(0) doesn't block and one round may not run both timers, so it is repeated, with a
    // bound that keeps a lost timer from hanging the test.
    for (int i = 0; i < 100 && order.size() < 2; ++i) {
        poller.PollOnce(0);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    poller.PollOnce(0);  // the 100 s timer waits
    EXPECT_EQ(order.size(), 2u);
    // The status is 0 while waiting, 1 once run and -1 when unknown. A timer that has run keeps
    // its entry until it is deregistered, so the table is empty only after both calls.
    EXPECT_EQ(poller.GetTimerStatus(0), 1);
    EXPECT_EQ(poller.DeregisterTimer(0), 0);
    EXPECT_EQ(poller.GetTimerStatus(0), -1);
    EXPECT_EQ(poller.GetTimerStatus(later), 0);
    EXPECT_EQ(poller.DeregisterTimer(later), 0);
    EXPECT_TRUE(poller.DetermineEmptyMap());

    // A blocking poll sleeps until the earliest deadline.
    auto start = std::chrono::steady_clock::now();
    poller.RegisterTimer(30, reinterpret_cast<void*>(5), Record);
    qrun::PollerRet ret = qrun::RET_NULL;
    while (ret != qrun::RET_TIMER) {
        ret = poller.PollOnce(-1);
    }
    // One millisecond less than the timeout, to allow for rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
    EXPECT_EQ(order.back(), 5);
}

struct SelfQuery {
    Poller* poller;
    int handle;
    // -2 is none of the answers the calls give, so an untouched field shows that the callback
    // didn't run.
    int status = -2;
    int stop = -2;
};

TEST(PollerTest, StopAndQueryFromTheTimersOwnCallbackReturn)
{
    Poller poller;
    SelfQuery self{&poller, -1};
    // The handle is stored after registration returns. The callback still sees it, because it runs
    // only in the PollOnce below, on this same thread.
    self.handle = poller.RegisterTimer(0, &self, [](void* data) {
        auto* s = static_cast<SelfQuery*>(data);
        s->status = s->poller->GetTimerStatus(s->handle);
        // A stop that waited for the running callback would wait for itself here, so it has to
        // return at once.
        s->stop = s->poller->DeregisterTimer(s->handle);
    });
    while (poller.PollOnce(0) != qrun::RET_TIMER) {
    }
    EXPECT_EQ(self.status, 0);
    EXPECT_EQ(self.stop, 0);
    EXPECT_EQ(poller.GetTimerStatus(self.handle), -1);  // forgotten on return
}

struct FdHit {
    int calls = 0;
    uint32_t events = 0;
};

void OnFd(void* data, uint32_t events)
{
    auto* hit = static_cast<FdHit*>(data);
    ++hit->calls;
    hit->events = events;
}

TEST(PollerTest, FdRegistrationsAndReclaim)
{
    Poller poller;
    Pipe p;
    FdHit first;
    FdHit second;
    EXPECT_EQ(poller.AddFdEvent(EPOLLIN, p.fds[0], &first, OnFd), 0);
    // A second registration of the same descriptor is refused, as is removing one that was never
    // added.
    EXPECT_EQ(poller.AddFdEvent(EPOLLIN, p.fds[0], &first, OnFd), -1);
    EXPECT_EQ(poller.DelFdEvent(p.fds[1]), -1);
    p.Write();
    EXPECT_EQ(poller.PollOnce(0), qrun::RET_EPOLL);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.events, static_cast<uint32_t>(EPOLLIN));

    // Removed and registered again before any poll: the new record serves.
    EXPECT_EQ(poller.DelFdEvent(p.fds[0]), 0);
    EXPECT_EQ(poller.AddFdEvent(EPOLLIN, p.fds[0], &second, OnFd), 0);
    for (int i = 0; i < 10 && second.calls == 0; ++i) {
        poller.PollOnce(0);
    }
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    p.Drain();
    // Every removed record is reclaimed: nothing stale keeps the table busy.
    EXPECT_EQ(poller.DelFdEvent(p.fds[0]), 0);
    // Removal alone doesn't free the record; the next poll does, so the table is checked after one
    // more round.
    poller.PollOnce(0);
    EXPECT_TRUE(poller.DetermineEmptyMap());
}

std::string ThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

struct WorkerHit {
    std::mutex lock;
    std::vector<std::string> threads;
};

TEST(PollerApiTest, CallbacksRunOnWorkersOfTheirQos)
{
    // Static, so that the callbacks can use it without a capture: only a lambda that captures
    // nothing converts to the C function pointer.
    static WorkerHit hit;
    auto cb = [](void*) {
        std::lock_guard<std::mutex> guard(hit.lock);
        hit.threads.push_back(ThreadName());
    };
    int handle = qrun_timer_start(0, nullptr, cb);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(WaitFor([&] { return qrun_timer_query(handle) == 1; }));
    EXPECT_EQ(qrun_timer_stop(handle), 0);

    Pipe p;
    static std::atomic<int> fdCalls{0};
    ASSERT_EQ(qrun_poller_register(p.fds[0], EPOLLIN, nullptr, [](void*, uint32_t) {
        std::lock_guard<std::mutex> guard(hit.lock);
        hit.threads.push_back(ThreadName());
        // Counted after the name is stored, so a waiter that sees the count above 0 finds the name
        // in the list.
        fdCalls.fetch_add(1);
    }), 0);
    p.Write();
    ASSERT_TRUE(WaitFor([] { return fdCalls.load() > 0; }));
    EXPECT_EQ(qrun_poller_deregister(p.fds[0]), 0);
    qrun_poller_wakeup();
    std::lock_guard<std::mutex> guard(hit.lock);
    // Neither registration names a QoS, and both callbacks are expected on workers of level 2.
    for (const std::string& name : hit.threads) {
        EXPECT_EQ(name.rfind("OS_QRUN_2_", 0), 0u) << name;
    }
}

bool ThreadNamed(const std::string& name)
{
    return MIVO::testing::ThreadNames().count(name) != 0;
}

TEST(SyncIoTest, EveryWaiterOfAnFdResumes)
{
    Pipe p;
    qrun::sync_io(p.fds[0]);  // a plain thread returns at once
    std::atomic<int> resumed{0};
    std::atomic<int> started{0};
    for (int i = 0; i < 2; ++i) {
        Submit([&] {
            started.fetch_add(1);
            qrun::sync_io(p.fds[0]);
            resumed.fetch_add(1);
        });
    }
    // The IO thread's name shows that at least one task has really reached the wait. The 50 ms
    // below give the other time to get there.
    ASSERT_TRUE(WaitFor([&] { return started.load() == 2 && ThreadNamed("OS_QRUN_IO"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(resumed.load(), 0);
    // One byte, which nobody reads, has to release both waiters.
    p.Write();
    qrun_wait();
    EXPECT_EQ(resumed.load(), 2);
}

}  // namespace
