// The process-wide watchdog over serial queues: a task that runs past the
// registered time-out is reported with its queue and id, and the report
// stops once the queue moves on. Its own process: the monitor reads the
// time-out once, at the first queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "qrun/qrun.h"

namespace {

std::mutex g_lock;
std::vector<std::string> g_reports;

void OnReport(uint64_t, const char* text, uint32_t len)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_reports.emplace_back(text, len);
}

struct SleepJob {
    qrun_function_header_t header;
    int sleepMs;
};

qrun_function_header_t* MakeSleep(int ms)
{
    auto* job = static_cast<SleepJob*>(qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_queue));
    job->header.exec = [](void* p) { std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<SleepJob*>(p)->sleepMs)); };
    job->header.destroy = [](void*) {};
    job->sleepMs = ms;
    return &job->header;
}

std::vector<std::string> Reports()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_reports;
}

TEST(SerialQueueWatchdogTest, LateTaskIsReportedUntilTheQueueMovesOn)
{
    qrun_watchdog_register(OnReport, 20, 0);
    qrun_queue_attr_t attr;
    qrun_queue_attr_init(&attr);
    qrun_queue_t q = qrun_queue_create(qrun_queue_serial, "watched", &attr);
    ASSERT_NE(q, nullptr);
    qrun_task_handle_t slow = qrun_queue_submit_h(q, MakeSleep(150), nullptr);
    qrun_task_handle_t quick = qrun_queue_submit_h(q, MakeSleep(0), nullptr);
    qrun_queue_wait(slow);
    qrun_queue_wait(quick);
    size_t afterRun = Reports().size();
    // Quiet once the queue is idle: the slot was cleared.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> reports = Reports();
    EXPECT_EQ(reports.size(), afterRun);
    ASSERT_GE(reports.size(), 1u);
    // One report per period at most, all naming the slow task.
    EXPECT_LE(reports.size(), 8u);
    const std::regex form("SERIAL_TASK_TIMEOUT: serial queue qid=[0-9]+, serial task gid=([0-9]+) execution 20000 us\\.");
    std::smatch first;
    ASSERT_TRUE(std::regex_match(reports[0], first, form)) << reports[0];
    for (const std::string& text : reports) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, form)) << text;
        EXPECT_EQ(m[1].str(), first[1].str());
    }
    qrun_task_handle_destroy(slow);
    qrun_task_handle_destroy(quick);
    qrun_queue_destroy(q);
    qrun_queue_attr_destroy(&attr);
}

}  // namespace
