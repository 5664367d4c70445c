// The watchdog's text report: idle text, truncation and the task sections.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "qrun/qrun.h"
#include "test_util.h"

namespace {

using namespace qrun_test;

TEST(WatchdogReportTest, IdleTextAtEveryLength)
{
    const std::string idle = "QRUN has done all tasks!";
    // The text has 24 characters, so lengths 0 to 26 cover no room at all, every truncation, the
    // exact fit at 25 and one spare byte.
    for (uint32_t len = 0; len <= idle.size() + 2; ++len) {
        std::vector<char> buf(idle.size() + 8, '#');
        qrun_watchdog_dumpinfo(buf.data(), len);
        if (len == 0) {
            EXPECT_EQ(buf[0], '#');
            continue;
        }
        // One byte of the length goes to the NUL. Length 10 leaves 9 characters, the NUL at index
        // 9 and an untouched '#' at index 10.
        size_t n = std::min<size_t>(len - 1, idle.size());
        EXPECT_EQ(std::string(buf.data()), idle.substr(0, n)) << len;
        EXPECT_EQ(buf[n + 1], '#') << len;  // nothing written past the NUL
    }
}

TEST(WatchdogReportTest, SuspendedTaskIsListedWithItsStack)
{
    qrun_mutex_t mtx;
    ASSERT_EQ(qrun_mutex_init(&mtx, nullptr), 0);
    // Held by the test's thread so that the task submitted below has to suspend on it.
    ASSERT_EQ(qrun_mutex_lock(&mtx), 0);
    qrun_task_attr_t attr;
    qrun_task_attr_init(&attr);
    qrun_task_attr_set_name(&attr, "waiter_task");
    std::atomic<uint64_t> gid{0};
    Submit(
        [&] {
            gid = qrun_this_task_get_id();
            qrun_mutex_lock(&mtx);
            qrun_mutex_unlock(&mtx);
        },
        {}, {}, &attr);
    ASSERT_TRUE(WaitFor([&] { return gid.load() != 0; }));
    std::string report;
    // A non-zero id shows that the task has started, not that it is blocked yet, so the report is
    // taken again until the name appears.
    ASSERT_TRUE(WaitFor([&] {
        std::vector<char> buf(1 << 16);
        qrun_watchdog_dumpinfo(buf.data(), static_cast<uint32_t>(buf.size()));
        report = buf.data();
        return report.find("name" + std::string("waiter_task")) != std::string::npos;
    }));
    const char* sections[] = {"<<<=== task counter ===>>>\n", "<<<=== worker status ===>>>\n",
                              "<<<=== ready queue status ===>>>\n",
                              "<<<=== blocked by synchronization primitive(mutex etc)===>>>\n",
                              "<<<=== blocked by task dependence===>>>\n", "<<<=== pending task===>>>\n"};
    size_t at = 0;
    for (const char* s : sections) {
        // Searching on from the previous heading checks the order of the sections as well as their
        // presence.
        size_t pos = report.find(s, at);
        ASSERT_NE(pos, std::string::npos) << s << "\n" << report;
        at = pos;
    }
    size_t sync = report.find(sections[3]);
    size_t dep = report.find(sections[4]);
    std::string line = "<1/1>id" + std::to_string(gid.load()) + "qos2namewaiter_task\n";
    size_t pos = report.find(line);
    // The line has to lie between the two headings. A missing line gives npos, the largest value,
    // and fails the second comparison.
    EXPECT_TRUE(pos > sync && pos < dep) << report;
    EXPECT_NE(report.find("TaskRunCounter"), std::string::npos);
    // Comes before the wait, since the task cannot finish while the mutex is held.
    qrun_mutex_unlock(&mtx);
    qrun_wait();
    qrun_task_attr_destroy(&attr);
}

}  // namespace
