/*
 * Exercises runners with real threads and real delays. Where order matters, a first task spins
 * until released, which keeps the thread busy while the test fills the queue; results are then
 * collected under a mutex and compared as a whole. Fixed sleeps serve to show that something
 * dropped does not run later, so their lengths must stay beyond the delays they cover.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "event_handler.h"
#include "mivo_testing/wait_until.h"

using MIVO::Ravelkit::EventHandler;
using MIVO::Ravelkit::EventQueue;
using MIVO::Ravelkit::EventRunner;

TEST(EventHandler, DueTasksRunByPriorityThenPostingOrder)
{
    auto runner = EventRunner::Create("OrderingRunnerWithALongName");
    EventHandler handler(runner);
    std::mutex mutex;
    std::vector<std::string> ran;
    auto note = [&mutex, &ran](const std::string& what) {
        // The label is captured by value because the argument is gone by the time the task runs;
        // the mutex and vector are references and must outlive it.
        return [&mutex, &ran, what] {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(what);
        };
    };
    // Hold the thread so the rest are all due when it is free.
    std::atomic<bool> release{false};
    // Posted first at the default LOW priority, so it precedes the other LOW tasks even if the
    // thread starts late. An IMMEDIATE task getting in before it would not change the expected
    // order.
    ASSERT_TRUE(handler.PostTask([&release] {
        while (!release) {
            std::this_thread::yield();
        }
    }));
    ASSERT_TRUE(handler.PostTask(note("low1"), 0, EventQueue::Priority::LOW));
    ASSERT_TRUE(handler.PostTask(note("idle"), 0, EventQueue::Priority::IDLE));
    ASSERT_TRUE(handler.PostTask(note("immediate"), 0, EventQueue::Priority::IMMEDIATE));
    ASSERT_TRUE(handler.PostTask(note("low2"), 0, EventQueue::Priority::LOW));
    // The highest priority does not help a task that is not due: this one comes last because the
    // other four are expected to finish within its 150 ms.
    ASSERT_TRUE(handler.PostTask(note("later"), 150, EventQueue::Priority::IMMEDIATE));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
    ASSERT_TRUE(MIVO::testing::WaitUntil([&mutex, &ran] {
        std::lock_guard<std::mutex> lock(mutex);
        return ran.size() == 5;
    }));
    std::vector<std::string> expected = {"immediate", "low1", "low2", "idle", "later"};
    EXPECT_EQ(ran, expected);
}

TEST(EventHandler, RunsOnTheNamedThreadAndDropsWhatIsLeft)
{
    // Room for 15 characters and the terminator. It is declared outside the scope below so that it
    // can be read after the runner has gone.
    char name[16] = {};
    std::atomic<int> late{0};
    {
        auto runner = EventRunner::Create("DownloadServiceAbility");
        EventHandler handler(runner);
        std::atomic<bool> done{false};
        handler.PostTask([&name, &done] {
            pthread_getname_np(pthread_self(), name, sizeof(name));
            done = true;
        });
        ASSERT_TRUE(MIVO::testing::WaitUntil([&done] { return done.load(); }));
        // Still 100 ms away when the scope ends, so the runner's destructor clears it from the
        // queue and joins the thread.
        handler.PostTask([&late] { ++late; }, 100);
    }
    EXPECT_STREQ(name, "DownloadService");
    // Waits past the 100 ms at which the dropped task would have run.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(late.load(), 0);
    EventHandler empty(nullptr);
    EXPECT_FALSE(empty.PostTask([] {}));
}

// A task may drop the last reference to its own runner.
TEST(EventHandler, TaskReleasesItsRunner)
{
    auto handler = std::make_shared<EventHandler>(EventRunner::Create("SelfRelease"));
    std::atomic<bool> done{false};
    // A second reference to the handler, which is the sole owner of the runner. Whichever reset
    // comes last destroys both: inside the task the thread is detached, in the test body it is
    // joined.
    std::shared_ptr<EventHandler> held = handler;
    handler->PostTask([&held, &done] {
        held.reset();
        done = true;
    });
    handler.reset();
    ASSERT_TRUE(MIVO::testing::WaitUntil([&done] { return done.load(); }));
    // A detached thread cannot be joined, so this gives it time to leave its loop before the test
    // ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Named tasks of one handler go with RemoveTask; another handler's tasks of
// the same name on the same runner stay, and a sent event runs like a post.
TEST(EventHandler, RemoveTaskDropsOnlyThisHandlersQueuedTasksOfThatName)
{
    auto runner = EventRunner::Create("RemoveRunner");
    EventHandler first(runner);
    EventHandler second(runner);
    std::mutex mutex;
    std::vector<std::string> ran;
    auto note = [&mutex, &ran](const std::string& what) {
        return [&mutex, &ran, what] {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(what);
        };
    };
    std::atomic<bool> release{false};
    ASSERT_TRUE(first.PostTask([&release] {
        while (!release) {
            std::this_thread::yield();
        }
    }));
    ASSERT_TRUE(first.PostTask(note("first-a"), "a"));
    ASSERT_TRUE(first.PostTask(note("first-b"), "b"));
    ASSERT_TRUE(second.PostTask(note("second-a"), "a"));
    auto event = MIVO::Ravelkit::InnerEvent::Get(note("event-a"), "a");
    ASSERT_TRUE(first.SendEvent(event, 0, EventQueue::Priority::LOW));
    EXPECT_EQ(event, nullptr);
    ASSERT_TRUE(first.PostTask(note("first-a-late"), "a", 50));
    // Drops first-a, event-a and first-a-late while the thread is still held. The sent event
    // matches because SendEvent queues it under this handler and the event's name.
    first.RemoveTask("a");
    release = true;
    // Removal affects just what is queued at that moment, so the same name works again. The 60 ms
    // delay places this task after first-b and second-a.
    ASSERT_TRUE(first.PostTask(note("first-a-after"), "a", 60));
    ASSERT_TRUE(MIVO::testing::WaitUntil([&mutex, &ran] {
        std::lock_guard<std::mutex> lock(mutex);
        return ran.size() == 3;
    }));
    // Leaves time for a wrongly kept task to show up as a fourth entry, including first-a-late
    // with its 50 ms delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> expected = {"first-b", "second-a", "first-a-after"};
    EXPECT_EQ(ran, expected);
    MIVO::Ravelkit::InnerEvent::Pointer none;
    EXPECT_FALSE(first.SendEvent(none));
}
