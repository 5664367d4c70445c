// Worker monitor: sample counting, the command-line skip and a live report
// of an executor task that keeps its worker busy.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "eu/worker_monitor.h"
#include "qrun/qrun.h"
#include "test_util.h"
#include "shared_log_capture.h"
#include "vulog/testing/log_capture.h"

namespace {

using namespace qrun_test;
using qrun::WorkerMonitor;

TEST(WorkerMonitorTest, ReportsAtTheThirdSightThenEvery120Cycles)
{
    WorkerMonitor& monitor = WorkerMonitor::GetInstance();
    // Serves as an identity only; no worker exists at this address, so counting must not read
    // through it.
    auto* worker = reinterpret_cast<qrun::WorkerThread*>(0x1000);
    int taskA = 0;
    int taskB = 0;
    std::vector<int> reports;
    for (int sample = 1; sample <= 130; ++sample) {
        if (monitor.CountSample(worker, &taskA)) {
            reports.push_back(sample);
        }
    }
    // The first report comes at sample 3 and the next at 3 + 120 = 123; the one after that, at
    // 243, lies beyond the 130 samples.
    EXPECT_EQ(reports, (std::vector<int>{3, 123}));
    // Another task on the worker starts counting afresh.
    EXPECT_FALSE(monitor.CountSample(worker, &taskB));
    EXPECT_FALSE(monitor.CountSample(worker, &taskB));
    EXPECT_TRUE(monitor.CountSample(worker, &taskB));
}

TEST(WorkerMonitorTest, CommandLineOfTheConnectorDaemonSkipsSampling)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/qrun_monitor_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    struct Case {
        // Arguments are separated by NULs, so contents that hold them are built with an explicit
        // length; without it the string would end at the first NUL.
        std::string content;
        bool skips;
    } cases[] = {
        {std::string("/system/bin/tavixd\0--flag\0", 26), true},
        {std::string("app\0--mode=tavixd\0", 18), true},
        {std::string("app\0--mode\0", 11), false},
        {"", false},
    };
    std::string path = std::string(dir) + "/cmdline";
    for (const Case& c : cases) {
        // The temporary stream closes at the end of the statement, so the content is in the file
        // before it is read back.
        std::ofstream(path, std::ios::binary) << c.content;
        EXPECT_EQ(WorkerMonitor::CmdlineSkips(path.c_str()), c.skips) << c.content;
    }
    unlink(path.c_str());
    // With the file gone, an unreadable command line does not skip sampling.
    EXPECT_FALSE(WorkerMonitor::CmdlineSkips(path.c_str()));
    rmdir(dir);
    EXPECT_FALSE(WorkerMonitor::GetInstance().Skipped());
}

// A submitter's record with the code address 16 bytes before the task.
struct EmbeddedTask {
    uint64_t function;
    uint64_t pad;
    qrun_executor_task task;
};

std::atomic<int> g_busyDone{0};

TEST(WorkerMonitorTest, BusyExecutorTaskIsReportedOnceByName)
{
    MIVO::testing::LogCapture& capture = qrun_test::FreshLogCapture();
    qrun_executor_task_register_func(
        [](qrun_executor_task*, qrun_qos_t) {
            // Outlasts the one second named in the message, yet ends long before another 120
            // cycles could bring a second report.
            usleep(2300000);
            g_busyDone = 1;
        },
        static_cast<qrun_executor_task_type_t>(2));
    // Static, because the worker may still be using the record when the flag ends the wait below.
    static EmbeddedTask busy{};
    // Gives the report a known symbol to name; the code that actually runs is the registered
    // lambda.
    busy.function = reinterpret_cast<uint64_t>(&qrun_usleep);
    busy.task.type = 2;
    // A link pointing at itself both ways is an empty circular list, so the task starts out in no
    // queue.
    busy.task.queueLink.prev = &busy.task.queueLink;
    busy.task.queueLink.next = &busy.task.queueLink;
    qrun_executor_task_submit(&busy.task, nullptr);
    WorkerMonitor::GetInstance().SubmitSamplingTask();
    ASSERT_TRUE(WaitFor([] { return g_busyDone.load() == 1; }));
    size_t reports = 0;
    for (const auto& r : capture.Take()) {
        if (r.message.find("occupies worker for more than 1s.") != std::string::npos) {
            ++reports;
            EXPECT_NE(r.message.find("Function [qrun_usleep] in ["), std::string::npos) << r.message;
        }
    }
    EXPECT_EQ(reports, 1u);
}

}  // namespace
