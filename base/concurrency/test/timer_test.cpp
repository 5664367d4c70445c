/*
 * Exercises the epoll event layer by itself and then Timer, using real timerfds and real loop
 * threads. LoopThread runs a reactor through its whole cycle of switching on, setting up, looping,
 * switching off and cleaning up; the Timer tests go through Register, Setup and Shutdown or the
 * destructor. Leaks and leftover loops are judged from outside through /proc, by the number of
 * open timerfds and by the names of living threads. For that reason each test gives its timer a
 * name of its own.
 */
#include "timer.h"

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "event_reactor.h"
#include "test_helpers.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace Utils {
namespace {

using MIVO::testing::WaitUntil;

// Counts for the whole process, so tests compare it with a count taken at their start instead of
// with a fixed number.
int TimerFds()
{
    return MIVO::testing::CountFds("anon_inode:[timerfd]");
}

// --- the event layer ---

// Drives a reactor on a thread of its own, as the timer does.
class LoopThread {
public:
    explicit LoopThread(EventReactor& reactor, int timeoutMs = 10) : reactor_(reactor)
    {
        // Done before the thread exists: if the new thread switched the reactor on, a quick
        // destructor could switch it off first and then join a loop that never ends.
        reactor_.SwitchOn();
        thread_ = std::thread([this, timeoutMs] {
            // Setting up, looping and cleaning up all happen on the loop thread. CleanUp also runs
            // after a failed SetUp.
            if (reactor_.SetUp() == TIMER_ERR_OK) {
                reactor_.RunLoop(timeoutMs);
            }
            reactor_.CleanUp();
        });
    }
    ~LoopThread()
    {
        // Must precede the join, since the loop ends only after it is told to.
        reactor_.SwitchOff();
        thread_.join();
    }

private:
    // Not owned: the reactor must outlive this object, so the tests declare it in an enclosing
    // scope.
    EventReactor& reactor_;
    std::thread thread_;
};

TEST(EventReactorTest, OnceTimerOfZeroFiresImmediatelyOnce)
{
    EventReactor reactor;
    std::atomic<int> fired{0};
    // Differs from any real descriptor and from the -1 that `fd` starts with, so the comparison at
    // the end cannot match by accident.
    std::atomic<int> firedFd{-2};
    int fd = -1;
    // A timerfd given an all-zero expiry is disarmed instead of firing, which makes a delay of 0
    // an edge case of its own.
    ASSERT_EQ(reactor.ScheduleTimer([&](int f) { firedFd = f; ++fired; }, 0, fd, true), TIMER_ERR_OK);
    ASSERT_GE(fd, 0);
    {
        LoopThread loop(reactor);
        ASSERT_TRUE(WaitUntil([&] { return fired.load() > 0; }));
        // Time for a wrong second call to show up; leaving the scope then joins the loop before
        // the counts are read.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(fired.load(), 1);
    EXPECT_EQ(firedFd.load(), fd);
}

TEST(EventReactorTest, PeriodicExpiryIsAbsoluteWithTheNanosecondCarry)
{
    // 1999 ms adds 999 ms of nanoseconds: half of all start times carry.
    for (int i = 0; i < 20; ++i) {
        // A period of 1999 ms is 1 s plus 999000000 ns. Started at x.5 s, the nanoseconds add up
        // to 1499000000, so one second must be carried and 499000000 kept; the kernel refuses a
        // nanosecond field of a full second or more.
        EventReactor reactor;
        int fd = -1;
        ASSERT_EQ(reactor.ScheduleTimer([](int) {}, 1999, fd, false), TIMER_ERR_OK);
        struct itimerspec spec = {};
        // Reports the time left until expiry even when the timer was set to an absolute time, so a
        // correct setting shows just under 1.999 s.
        ASSERT_EQ(timerfd_gettime(fd, &spec), 0);
        EXPECT_EQ(spec.it_interval.tv_sec, 1);
        EXPECT_EQ(spec.it_interval.tv_nsec, 999000000);
        double remaining = spec.it_value.tv_sec + spec.it_value.tv_nsec / 1e9;
        EXPECT_GT(remaining, 1.0);
        EXPECT_LE(remaining, 1.999);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

TEST(EventReactorTest, MissedPeriodsCallBackOnce)
{
    EventReactor reactor;
    std::atomic<int> fired{0};
    int fd = -1;
    // The callback cancels its timer at once: a catch-up would show as
    // several calls for the one wake-up.
    EventReactor* r = &reactor;
    ASSERT_EQ(reactor.ScheduleTimer([&fired, r](int f) { ++fired; r->CancelTimer(f); }, 20, fd, false),
              TIMER_ERR_OK);
    // About five periods of 20 ms pass. A timerfd adds up missed expiries and hands them over as
    // one count in a single read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // several periods, nobody polling
    {
        LoopThread loop(reactor, 10);
        ASSERT_TRUE(WaitUntil([&] { return fired.load() > 0; }));
        // Three more periods, in which a timer that was not really cancelled would fire again.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    EXPECT_EQ(fired.load(), 1);
}

class EventFdHandler : public EventHandler {
public:
    // The eventfd starts with a count of 1, so it is readable as soon as it is registered.
    EventFdHandler(EventReactor* r, std::atomic<int>& hits)
        : EventHandler(eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK), r), hits_(hits)
    {
        // Reading resets the eventfd to 0. Without that, level-triggered epoll would report the
        // descriptor at each poll and the hit counts would be wrong.
        SetReadCallback([this] {
            uint64_t v;
            (void)!read(fd_, &v, sizeof(v));
            ++hits_;
        });
    }
    // Closes the descriptor that the constructor opened.
    ~EventFdHandler() override { close(fd_); }

private:
    std::atomic<int>& hits_;
};

TEST(EventDemultiplexerTest, RegistrationRules)
{
    EventDemultiplexer demux;
    std::atomic<int> hits{0};
    auto first = std::make_shared<EventFdHandler>(nullptr, hits);
    first->EnableRead();  // no reactor: nothing registered yet
    ASSERT_EQ(demux.UpdateEventHandler(first.get()), TIMER_ERR_OK);

    // Another handler on the same descriptor is refused.
    auto intruder = std::make_shared<EventHandler>(first->GetHandle(), nullptr);
    // Holds the same descriptor as `first`, so accepting it would replace a registration that is
    // still live.
    intruder->EnableRead();
    EXPECT_EQ(demux.UpdateEventHandler(intruder.get()), TIMER_ERR_DEAL_FAILED);
    EXPECT_EQ(demux.UpdateEventHandler(nullptr), TIMER_ERR_INVALID_VALUE);

    demux.Polling(0);
    EXPECT_EQ(hits.load(), 1);  // still the first handler's

    // Events 0 takes it out of epoll and the map.
    first->DisableAll();
    ASSERT_EQ(demux.UpdateEventHandler(first.get()), TIMER_ERR_OK);
    // The first callback has drained the eventfd. It is made readable again here, or the silence
    // below would prove nothing.
    uint64_t one = 1;
    ASSERT_EQ(write(first->GetHandle(), &one, sizeof(one)), 8);
    demux.Polling(0);
    EXPECT_EQ(hits.load(), 1);
    // The test holds the one remaining reference, so the demultiplexer keeps no share in a handler
    // it has dropped.
    EXPECT_EQ(first.use_count(), 1);
}

TEST(EventDemultiplexerTest, FullWaitsDoubleTheEventArray)
{
    EventDemultiplexer demux;
    std::atomic<int> hits{0};
    std::vector<std::shared_ptr<EventFdHandler>> handlers;
    for (int i = 0; i < 10; ++i) {
        handlers.push_back(std::make_shared<EventFdHandler>(nullptr, hits));
        handlers.back()->EnableRead();
        ASSERT_EQ(demux.UpdateEventHandler(handlers.back().get()), TIMER_ERR_OK);
    }
    // Ten descriptors are ready but the array holds 8. The first poll handles 8, finds the array
    // full and doubles it to 16; the second handles the other 2 and, not being full, leaves the
    // size alone.
    EXPECT_EQ(demux.MaxEvents(), 8);
    demux.Polling(0);
    EXPECT_EQ(hits.load(), 8);
    EXPECT_EQ(demux.MaxEvents(), 16);
    demux.Polling(0);
    EXPECT_EQ(hits.load(), 10);
    EXPECT_EQ(demux.MaxEvents(), 16);
}

TEST(EventDemultiplexerTest, EventMaskMapping)
{
    EXPECT_EQ(EventDemultiplexer::Reactor2Epoll(0), 0u);
    EXPECT_EQ(EventDemultiplexer::Reactor2Epoll(1), static_cast<uint32_t>(EPOLLIN | EPOLLPRI));
    // The two directions are not mirror images: EPOLLRDHUP is not asked for, but counts as a read
    // event when it arrives.
    for (uint32_t mask : {EPOLLIN, EPOLLPRI, EPOLLRDHUP}) {
        EXPECT_EQ(EventDemultiplexer::Epoll2Reactor(mask), 1u) << mask;
    }
    EXPECT_EQ(EventDemultiplexer::Epoll2Reactor(EPOLLOUT | EPOLLHUP), 0u);
}

// --- the timer ---

class TimerProbe : public Timer {
public:
    using Timer::Timer;
    using Timer::GetValidId;
};

TEST(TimerTest, ValidIdsSkipTheFailureCodeAndWrap)
{
    // 0x1000B is passed over for the next number, while its neighbours stay as they are, and
    // 0xFFFFFFFF wraps to 1 instead of 0.
    struct Case {
        uint32_t in;
        uint32_t out;
    } cases[] = {
        {1, 1}, {0x1000A, 0x1000A}, {0x1000B, 0x1000C}, {0x1000C, 0x1000C}, {0xFFFFFFFE, 0xFFFFFFFE}, {0xFFFFFFFF, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimerProbe::GetValidId(c.in), c.out) << std::hex << c.in;
    }
}

TEST(TimerTest, IdsIncreaseAndSetupTwiceFails)
{
    Timer timer("ids");
    uint32_t a = timer.Register([] {}, 1000);
    uint32_t b = timer.Register([] {}, 1000);
    // Register returns an id or the failure code through the same integer, so no id may equal that
    // code.
    EXPECT_NE(a, TIMER_ERR_DEAL_FAILED);
    EXPECT_NE(b, a);
    EXPECT_NE(b, 0u);
    EXPECT_EQ(timer.Setup(), TIMER_ERR_OK);
    // Refused because the loop from the first Setup is still running.
    EXPECT_EQ(timer.Setup(), TIMER_ERR_INVALID_VALUE);
    timer.Shutdown();
}

TEST(TimerTest, PeriodicTimersOfOneIntervalShareATimerfdAndFireInOrder)
{
    int before = TimerFds();
    Timer timer("shared", 50);
    std::mutex m;
    std::vector<char> order;
    uint32_t a = timer.Register([&] { std::lock_guard<std::mutex> l(m); order.push_back('a'); }, 100);
    uint32_t b = timer.Register([&] { std::lock_guard<std::mutex> l(m); order.push_back('b'); }, 100);
    // Both timers are registered, yet one descriptor is open, and this holds before Setup:
    // registering opens it, not the loop.
    EXPECT_EQ(TimerFds(), before + 1);
    ASSERT_EQ(timer.Setup(), TIMER_ERR_OK);
    ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> l(m); return order.size() >= 6; }));
    {
        std::lock_guard<std::mutex> l(m);
        // Goes through the calls in pairs. The bound leaves out an odd last entry, as the snapshot
        // may fall between an 'a' and its 'b'.
        for (size_t i = 0; i + 1 < order.size(); i += 2) {
            EXPECT_EQ(order[i], 'a');
            EXPECT_EQ(order[i + 1], 'b');
        }
    }
    timer.Unregister(a);
    size_t mark;
    {
        std::lock_guard<std::mutex> l(m);
        mark = order.size();
    }
    // An 'a' that was already on its way may still be recorded after Unregister, so three more
    // entries are awaited and just the last two must be 'b'.
    ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> l(m); return order.size() >= mark + 3; }));
    {
        std::lock_guard<std::mutex> l(m);
        EXPECT_EQ(order.back(), 'b');
        EXPECT_EQ(order[order.size() - 2], 'b');
    }
    timer.Unregister(b);
    // The descriptor stays while `b` still uses the interval and closes with the last timer on it.
    EXPECT_EQ(TimerFds(), before);
    timer.Shutdown();
}

TEST(TimerTest, OnceTimerFiresOnceWithATimerfdOfItsOwn)
{
    int before = TimerFds();
    Timer timer("once", 20);
    std::atomic<int> periodic{0};
    std::atomic<int> once{0};
    uint32_t p = timer.Register([&] { ++periodic; }, 30);
    uint32_t o = timer.Register([&] { ++once; }, 30, true);
    // Both ask for 30 ms, but the once timer does not join the periodic one's descriptor, so two
    // are added.
    EXPECT_EQ(TimerFds(), before + 2);
    ASSERT_EQ(timer.Setup(), TIMER_ERR_OK);
    // Five periods give the once timer ample time to fire again if it were going to.
    ASSERT_TRUE(WaitUntil([&] { return periodic.load() >= 5; }));
    EXPECT_EQ(once.load(), 1);
    EXPECT_EQ(TimerFds(), before + 1);  // the once timer's fd is gone
    timer.Unregister(o);                // no longer registered: nothing happens
    timer.Unregister(p);
    timer.Shutdown();
}

TEST(TimerTest, CallbackUnregisteringItselfStops)
{
    Timer timer("self", 20);
    std::atomic<int> fired{0};
    std::atomic<uint32_t> id{0};
    std::atomic<int> other{0};
    // Has the same interval as the timer below, so one expiry serves both, and removing one from
    // its own callback must not disturb the other.
    timer.Register([&] { ++other; }, 10);
    id = timer.Register(
        [&] {
            ++fired;
            timer.Unregister(id.load());
        },
        10);
    // Started only after `id` is stored, so the callback cannot read the initial 0.
    ASSERT_EQ(timer.Setup(), TIMER_ERR_OK);
    ASSERT_TRUE(WaitUntil([&] { return fired.load() >= 1 && other.load() >= 5; }));
    EXPECT_EQ(fired.load(), 1);
    timer.Shutdown();
}

TEST(TimerTest, ShutdownWithoutTimeoutAndNothingRegisteredDetachesAndLogs)
{
    MIVO::testing::LogCapture capture;
    // With a timeout of -1 and no timer, nothing would wake the loop from its wait, so a Shutdown
    // that asks to join has to detach instead.
    auto timer = std::make_unique<Timer>("idle", -1);
    ASSERT_EQ(timer->Setup(), TIMER_ERR_OK);
    timer->Shutdown(true);
    bool logged = false;
    for (const auto& r : capture.WaitFor(1)) {
        logged = logged || (r.level == 4 && r.message == "no event for epoll wait, use detach to shutdown");
    }
    EXPECT_TRUE(logged);
    timer.reset();  // the detached loop keeps what it uses alive
}

TEST(TimerTest, DestroyingAfterADetachedShutdownIsSafe)
{
    for (int i = 0; i < 5; ++i) {
        auto timer = std::make_unique<Timer>("detach", 20);
        // A detached loop may be inside a callback as Shutdown returns: what
        // the callback touches must outlive this iteration.
        auto fired = std::make_shared<std::atomic<int>>(0);
        timer->Register([fired] { ++*fired; }, 5);
        ASSERT_EQ(timer->Setup(), TIMER_ERR_OK);
        ASSERT_TRUE(WaitUntil([&] { return fired->load() > 0; }));
        // Returns without waiting for the loop, so the Timer destroyed next may go while its loop
        // is still finishing.
        timer->Shutdown(false);
        timer.reset();
    }
    // The loops end by themselves shortly after.
    ASSERT_TRUE(WaitUntil([] { return MIVO::testing::ThreadNames().count("detach") == 0; }));
}

TEST(TimerTest, DestroyingARunningTimerJoinsItsLoop)
{
    auto timer = std::make_unique<Timer>("running", -1);
    std::atomic<int> fired{0};
    timer->Register([&] { ++fired; }, 3600000);  // would block the wait for an hour
    ASSERT_EQ(timer->Setup(), TIMER_ERR_OK);
    // Makes sure the destructor meets a loop that is really up, not a thread still being started.
    ASSERT_TRUE(WaitUntil([] { return MIVO::testing::ThreadNames().count("running") == 1; }));
    // No Shutdown call comes first, so the destructor itself must wake the loop from its unlimited
    // wait and join it.
    timer.reset();
    // Joined, the thread has finished; the kernel may still list it for a
    // moment after. A detached loop would stay for the hour.
    EXPECT_TRUE(WaitUntil([] { return MIVO::testing::ThreadNames().count("running") == 0; },
                          std::chrono::seconds(1)));
    EXPECT_EQ(fired.load(), 0);
}

TEST(TimerTest, ShutdownWithoutTimeoutDoesNotWaitForAFarExpiry)
{
    Timer timer("far", -1);
    timer.Register([] {}, 3600000);
    for (int round = 0; round < 2; ++round) {  // the second loop has no timer in epoll at all
        ASSERT_EQ(timer.Setup(), TIMER_ERR_OK);
        ASSERT_TRUE(WaitUntil([] { return MIVO::testing::ThreadNames().count("far") == 1; }));
        // Has to return although neither a timeout nor an expiry is near, so it must wake the loop
        // itself. The next round then needs Setup to work again on the same object.
        timer.Shutdown(true);
        // Joined; the kernel may still list the thread for a moment.
        EXPECT_TRUE(WaitUntil([] { return MIVO::testing::ThreadNames().count("far") == 0; },
                              std::chrono::seconds(1)));
    }
}

TEST(TimerTest, TimersFireAgainAfterARestart)
{
    Timer timer("restart", 20);
    std::atomic<int> periodic{0};
    std::atomic<int> later{0};
    timer.Register([&] { ++periodic; }, 10);
    ASSERT_EQ(timer.Setup(), TIMER_ERR_OK);
    ASSERT_TRUE(WaitUntil([&] { return periodic.load() > 0; }));
    timer.Shutdown(true);

    ASSERT_EQ(timer.Setup(), TIMER_ERR_OK);
    // Taken after the restart; more than two further calls show that the timer registered for the
    // first loop is running in the second.
    int mark = periodic.load();
    timer.Register([&] { ++later; }, 10);  // shares the first one's timerfd
    EXPECT_TRUE(WaitUntil([&] { return periodic.load() > mark + 2 && later.load() > 2; }));
    timer.Shutdown(true);
}

TEST(TimerTest, ShutdownFromTheLoopThreadDoesNotDeadlock)
{
    Timer timer("inside", 10);
    std::atomic<bool> done{false};
    timer.Register(
        [&] {
            // exchange returns the old value, so one call alone shuts down. Callbacks of the loop
            // started later in this test find `done` set and do nothing.
            if (!done.exchange(true)) {
                timer.Shutdown(true);
            }
        },
        5);
    ASSERT_EQ(timer.Setup(), TIMER_ERR_OK);
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    // `done` turns true before Shutdown is even called, so the end of the loop is awaited
    // separately, by its thread name.
    ASSERT_TRUE(WaitUntil([] { return MIVO::testing::ThreadNames().count("inside") == 0; }));
    // A new loop can start after the old one ended.
    EXPECT_EQ(timer.Setup(), TIMER_ERR_OK);
    timer.Shutdown();
}

TEST(TimerTest, RandomisedOperationSequences)
{
    // Printed so that a failing run can be repeated with the same choices; the timing between
    // threads still varies.
    unsigned seed = std::random_device{}();
    printf("timer sequence seed %u\n", seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::atomic<int> fired{0};
    // Links callbacks to the current timer. A callback holds the mutex while it uses the pointer,
    // so clearing the pointer waits for such a callback, and later ones find null.
    struct Live {
        std::mutex mutex;
        Timer* timer = nullptr;
    };
    auto timer = std::make_unique<Timer>("random", 5);
    auto live = std::make_shared<Live>();
    live->timer = timer.get();
    // Captures `live` by reference and so clears whichever record is current, also after the timer
    // has been replaced.
    auto retire = [&] {
        std::lock_guard<std::mutex> g(live->mutex);
        live->timer = nullptr;
    };
    std::vector<uint32_t> ids;
    std::mutex idsMutex;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < deadline) {
        // Two values in eight register a plain timer; the others each pick one operation, and the
        // timer is replaced in about 1 of 32 passes.
        switch (rng() % 8) {
            case 0:
            case 1: {
                bool once = rng() % 2 == 0;
                // Gives 1 to 15 ms, a range narrow enough for periodic timers to meet on the same
                // interval and share a descriptor.
                uint32_t interval = 1 + rng() % 15;
                Timer* t = timer.get();
                uint32_t id = t->Register([&fired] { ++fired; }, interval, once);
                std::lock_guard<std::mutex> l(idsMutex);
                ids.push_back(id);
                break;
            }
            case 2: {
                // A callback that unregisters itself or registers another.
                // It reaches the timer through `live`, which is cleared
                // before the timer goes: a loop left running by
                // Shutdown(false) may still be inside such a callback.
                auto self = std::make_shared<std::atomic<uint32_t>>(0);
                bool unregister = rng() % 2 == 0;
                // A copy of its own keeps the callback tied to the record of the timer it was
                // registered with, even once `live` points to a newer one.
                std::shared_ptr<Live> l = live;
                *self = timer->Register(
                    [l, self, unregister, &fired] {
                        ++fired;
                        std::lock_guard<std::mutex> g(l->mutex);
                        if (l->timer == nullptr) {
                            return;
                        }
                        if (unregister) {
                            // The loop may call back before Register's result is stored, and
                            // `self` is then still 0. A periodic timer tries again at its next
                            // expiry.
                            l->timer->Unregister(self->load());
                        } else if (fired.load() % 8 == 0) {
                            // Added only when the total count is a multiple of 8, and as a once
                            // timer, so that timers do not multiply without end.
                            l->timer->Register([&fired] { ++fired; }, 3, true);
                        }
                    },
                    1 + rng() % 5, rng() % 4 == 0);
                break;
            }
            case 3: {
                std::lock_guard<std::mutex> l(idsMutex);
                if (!ids.empty()) {
                    size_t i = rng() % ids.size();
                    // The id may belong to a once timer that has already fired, so stale ids are
                    // covered too.
                    timer->Unregister(ids[i]);
                    ids.erase(ids.begin() + static_cast<long>(i));
                }
                break;
            }
            case 4:
                // The result is ignored because a loop may already be running, in which case a
                // refusal is the expected answer.
                timer->Setup();
                break;
            case 5:
                timer->Shutdown(rng() % 2 == 0);
                break;
            case 6:
                if (rng() % 4 == 0) {
                    // Comes before the assignment that destroys the old timer, so no callback can
                    // still reach it through the record.
                    retire();
                    timer = std::make_unique<Timer>("random", rng() % 3 == 0 ? -1 : 5);
                    live = std::make_shared<Live>();
                    live->timer = timer.get();
                    std::lock_guard<std::mutex> l(idsMutex);
                    // Ids belong to one Timer; kept, an old number could hit an unrelated timer of
                    // the new one.
                    ids.clear();
                }
                break;
            default:
                std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 5));
                break;
        }
    }
    retire();
    timer.reset();
    // Detached loops must be gone before the test returns, because their callbacks hold a
    // reference to the local `fired`.
    ASSERT_TRUE(WaitUntil([] { return MIVO::testing::ThreadNames().count("random") == 0; }));
    EXPECT_GT(fired.load(), 0);
}

}  // namespace
}  // namespace Utils
}  // namespace MIVO
