// The queue watchdog with a time-out of a second or more, where a task's
// start is taken from the coarse clock: a task that ends before the time-out
// is never reported, one that runs past it is. Its own process: the monitor
// reads the time-out once, at the first queue.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "qrun/qrun.h"

namespace {

std::mutex g_lock;
std::vector<uint64_t> g_reported;

void OnReport(uint64_t gid, const char*, uint32_t)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_reported.push_back(gid);
}

std::vector<uint64_t> Reported()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_reported;
}

struct SleepJob {
    qrun_function_header_t header;
    int sleepMs;
};

qrun_function_header_t* MakeSleep(int ms)
{
    auto* job = static_cast<SleepJob*>(qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_queue));
    job->header.exec = [](void* p) {
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<SleepJob*>(p)->sleepMs));
    };
    job->header.destroy = [](void*) {};
    job->sleepMs = ms;
    return &job->header;
}

TEST(SerialQueueLongWatchdogTest, TaskWithinTheTimeOutIsNotReportedOneBeyondItIs)
{
    qrun_watchdog_register(OnReport, 1000, 0);
    qrun_queue_attr_t attr;
    qrun_queue_attr_init(&attr);
    qrun_queue_t q = qrun_queue_create(qrun_queue_serial, "watched_long", &attr);
    ASSERT_NE(q, nullptr);
    // The first check comes a time-out after the queue's creation, while
    // the second task runs: dated a fifth of the time-out early, that one
    // would be reported.
    qrun_queue_submit(q, MakeSleep(300), nullptr);
    qrun_task_handle_t inTime = qrun_queue_submit_h(q, MakeSleep(800), nullptr);
    qrun_task_handle_t late = qrun_queue_submit_h(q, MakeSleep(1400), nullptr);
    qrun_queue_wait(inTime);
    EXPECT_TRUE(Reported().empty());
    qrun_queue_wait(late);
    // All reports name the late task.
    std::vector<uint64_t> reported = Reported();
    ASSERT_FALSE(reported.empty());
    for (uint64_t gid : reported) {
        EXPECT_EQ(gid, reported[0]);
    }
    qrun_task_handle_destroy(inTime);
    qrun_task_handle_destroy(late);
    qrun_queue_destroy(q);
    qrun_queue_attr_destroy(&attr);
}

}  // namespace
