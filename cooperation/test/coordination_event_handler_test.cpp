/*
 * Checks that tasks posted through the handler run in posting order on the runner's named thread,
 * and that removal by name drops tasks still waiting. A first task that spins until released holds
 * the runner, so the later posts and the removal all happen before any of them can run. A second
 * case covers a handler built on a null runner.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "coordination_event_handler.h"
#include "mivo_testing/wait_until.h"

using namespace MIVO::Kovra::DeviceStatus;
using MIVO::Ravelkit::EventRunner;

TEST(CoordinationEventHandler, NamedTasksRunOnTheRunnersThreadInOrderAndRemovalDropsQueuedOnes)
{
    auto runner = EventRunner::Create("coordination_sm");
    auto handler = std::make_shared<CoordinationEventHandler>(runner);
    std::mutex mutex;
    std::vector<std::string> ran;
    std::vector<std::string> threadNames;
    auto note = [&](const std::string& what) {
        // The text is captured by value because the argument string is gone when the task runs;
        // the mutex and vectors are shared by reference.
        return [&, what] {
            // 16 bytes is the Linux thread name limit with its NUL, and "coordination_sm" with 15
            // characters just fits.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(what);
            threadNames.push_back(name);
        };
    };
    std::atomic<bool> release{false};
    ASSERT_TRUE(handler->ProxyPostTask([&release] {
        while (!release) {
            std::this_thread::yield();
        }
    }, 0));
    ASSERT_TRUE(handler->ProxyPostTask(note("monitor-1"), "process_monitor_pointerevent", 0));
    ASSERT_TRUE(handler->ProxyPostTask(note("reset"), "process_coordinition_reset", 0));
    ASSERT_TRUE(handler->ProxyPostTask(note("monitor-2"), "process_monitor_pointerevent", 0));
    ASSERT_TRUE(handler->ProxyPostTask(note("unnamed"), 0));
    ASSERT_TRUE(handler->ProxyPostTask(note("key"), "process_interceptor_keyevent", 0));
    handler->ProxyRemoveTask("process_coordinition_reset");
    release = true;
    ASSERT_TRUE(MIVO::testing::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        // Five recorded tasks were posted and one was removed while queued, which leaves four.
        return ran.size() == 4;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(ran, (std::vector<std::string>{"monitor-1", "monitor-2", "unnamed", "key"}));
    for (const auto& name : threadNames) {
        EXPECT_EQ(name, "coordination_sm");
    }
}

TEST(CoordinationEventHandler, PostsFailWithoutARunner)
{
    CoordinationEventHandler handler(nullptr);
    EXPECT_FALSE(handler.ProxyPostTask([] {}, "open_p2p_connection", 0));
    EXPECT_FALSE(handler.ProxyPostTask([] {}, 0));
    handler.ProxyRemoveTask("open_p2p_connection");
}
