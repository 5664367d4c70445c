/*
 * Checks the event library end to end: events go through the public Write call or the macro into a
 * temporary file, and the test reader parses them back. SysEventCapture sets the environment
 * variable that each write looks up, so it has to exist before the first write of a test. The rate
 * limit is tested both with made-up time points and through the macro on the real clock. The last
 * test feeds the reader broken lines directly, because the library's own output can't show that
 * the reader refuses anything.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "vulog/testing/log_capture.h"
#include "vusysevent/testing/sysevent_reader.h"
#include "vusysevent/vusysevent.h"

using MIVO::VuviewDFX::VuSysEvent;
using MIVO::testing::SysEventCapture;

TEST(VuSysEventTest, WritesOneLineWithHeaderThenPairsInOrder)
{
    SysEventCapture capture;
    // One value of each kind, so that every ToJson overload family is picked at least once:
    // string, integer, bool, double and vector.
    ASSERT_EQ(VuSysEvent::Write("SENSOR", "VERIFY_ACCESS_TOKEN_FAIL", VuSysEvent::SECURITY, "PKG_NAME",
                                std::string("SensorEnableInner"), "ERROR_CODE", 201, "OK", true, "RATE", 0.5,
                                "LIST", std::vector<int>{1, 2}),
              VuSysEvent::SUCCESS);
    auto records = capture.Read();
    ASSERT_EQ(records.size(), 1u);
    const auto& event = records[0];
    EXPECT_EQ(event.domain, "SENSOR");
    EXPECT_EQ(event.name, "VERIFY_ACCESS_TOKEN_FAIL");
    EXPECT_EQ(event.type, 3);
    EXPECT_EQ(event.pid, getpid());
    EXPECT_GT(event.timeMs, 0);
    // Only the caller's keys appear here; the parser moves the six header keys into their own
    // fields.
    EXPECT_EQ(event.Keys(), (std::vector<std::string>{"PKG_NAME", "ERROR_CODE", "OK", "RATE", "LIST"}));
    EXPECT_EQ(event.String("PKG_NAME"), "SensorEnableInner");
    EXPECT_EQ(event.Int("ERROR_CODE"), 201);
    EXPECT_EQ(event.Json("OK"), "true");
    EXPECT_EQ(event.Json("RATE"), "0.5");
    EXPECT_EQ(event.Json("LIST"), "[1,2]");
}

TEST(VuSysEventTest, EscapesTextSoTheLineStaysOneLine)
{
    SysEventCapture capture;
    std::string nasty = "a\"b\\c\nd\x01";
    ASSERT_EQ(VuSysEvent::Write("D", "N", VuSysEvent::FAULT, "TEXT", nasty), VuSysEvent::SUCCESS);
    auto records = capture.Read();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(capture.Malformed(), 0u);
    EXPECT_EQ(records[0].String("TEXT"), nasty);
}

TEST(VuSysEventTest, RefusesBadEventsWithALogLineAndWritesNothing)
{
    SysEventCapture capture;
    MIVO::testing::LogCapture logs;
    struct Case {
        const char* what;
        // The write is held as a function so that it runs inside the loop, after the log records
        // of the case before have been taken.
        std::function<int()> write;
    } cases[] = {
        {"empty domain", [] { return VuSysEvent::Write("", "N", VuSysEvent::FAULT, "K", 1); }},
        {"empty name", [] { return VuSysEvent::Write("D", "", VuSysEvent::FAULT, "K", 1); }},
        {"bad type", [] { return VuSysEvent::Write("D", "N", static_cast<VuSysEvent::EventType>(9), "K", 1); }},
        {"empty key", [] { return VuSysEvent::Write("D", "N", VuSysEvent::FAULT, "", 1); }},
        {"reserved key", [] { return VuSysEvent::Write("D", "N", VuSysEvent::FAULT, "pid_", 1); }},
        {"repeated key", [] { return VuSysEvent::Write("D", "N", VuSysEvent::FAULT, "K", 1, "K", 2); }},
    };
    // One at a time: the log client drops records when a burst fills the
    // capture's queue.
    for (const auto& c : cases) {
        logs.Take();
        EXPECT_EQ(c.write(), VuSysEvent::ERR_INVALID_EVENT) << c.what;
        auto records = logs.WaitFor(1);
        bool logged = false;
        for (const auto& record : records) {
            logged |= record.tag == "VuSysEvent" && record.message.find("refused") != std::string::npos;
        }
        EXPECT_TRUE(logged) << c.what;
    }
    // The refusal comes before the file is opened, so none of the cases leaves a line.
    EXPECT_TRUE(capture.Read().empty());
}

TEST(VuSysEventTest, WithoutTheVariableNothingIsWritten)
{
    std::string path;
    {
        // The inner scope ends the capture, which restores the variable and deletes the file. The
        // path is kept to show that the later write doesn't create it again.
        SysEventCapture capture;
        path = capture.path();
    }
    // Stops the test if the variable was already set outside it, since the capture would then have
    // restored that value.
    ASSERT_EQ(getenv("MIVO_SYSEVENT_FILE"), nullptr);
    EXPECT_EQ(VuSysEvent::Write("D", "N", VuSysEvent::FAULT, "K", 1), VuSysEvent::ERR_NO_SINK);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(VuSysEventTest, ControllerAllowsThresholdPerPeriodWindow)
{
    VuSysEvent::WriteController controller({5, 100});
    auto start = std::chrono::steady_clock::now();
    int allowed = 0;
    for (int i = 0; i < 150; ++i) {
        // The 150 calls are 10 ms apart, from 0 to 1490 ms, so they all fall in the first window.
        // Each true adds 1.
        allowed += controller.CanWrite(start + std::chrono::milliseconds(i * 10));
    }
    EXPECT_EQ(allowed, 100);
    // 4999 ms still belongs to the full window; 5000 ms equals the period and starts the next one.
    EXPECT_FALSE(controller.CanWrite(start + std::chrono::milliseconds(4999)));
    EXPECT_TRUE(controller.CanWrite(start + std::chrono::seconds(5)));
}

TEST(VuSysEventTest, ControlledCallSiteWritesAtMostThreshold)
{
    SysEventCapture capture;
    int refused = 0;
    for (int i = 0; i < 150; ++i) {
        // The macro's static controller belongs to this one place in the code, so all the passes
        // share it. Passes 0 to 99 are written and the other 50 refused, provided the loop ends
        // within the 5 s window.
        refused += VUSYSEVENT_WRITE_CONTROLLED(5, 100, "SENSOR", "E", VuSysEvent::SECURITY, "I", i) ==
                   VuSysEvent::ERR_WRITE_IN_HIGH_FREQ;
    }
    EXPECT_EQ(refused, 50);
    auto records = capture.Read();
    ASSERT_EQ(records.size(), 100u);
    EXPECT_EQ(records.back().Int("I"), 99);
}

TEST(VuSysEventTest, LinesOfConcurrentWritersStayWhole)
{
    SysEventCapture capture;
    std::string big(3000, 'x');
    // Forking before the thread starts gives the child a process with a single thread. It inherits
    // the environment and so appends to the same file.
    pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < 200; ++i) {
            VuSysEvent::Write("D", "CHILD", VuSysEvent::BEHAVIOR, "V", big);
        }
        // _exit skips the destructors, so the child doesn't delete the file that the parent still
        // reads.
        _exit(0);
    }
    std::thread other([&big] {
        for (int i = 0; i < 200; ++i) {
            VuSysEvent::Write("D", "THREAD", VuSysEvent::BEHAVIOR, "V", big);
        }
    });
    for (int i = 0; i < 200; ++i) {
        VuSysEvent::Write("D", "MAIN", VuSysEvent::BEHAVIOR, "V", big);
    }
    other.join();
    int status = 0;
    // Both the thread and the child must be done before the file is read: three writers of 200
    // lines make 600.
    waitpid(child, &status, 0);
    auto records = capture.Read();
    EXPECT_EQ(records.size(), 600u);
    EXPECT_EQ(capture.Malformed(), 0u);
}

TEST(SysEventReaderTest, RefusesLinesThatAreNotEvents)
{
    // In order: nothing at all, an array, swapped header keys, a missing tid_, a key without a
    // value, text after the object, and a type given as a string.
    const char* lines[] = {
        "",
        "[]",
        "{\"name_\":\"N\",\"domain_\":\"D\",\"type_\":1,\"time_\":1,\"pid_\":1,\"tid_\":1}",
        "{\"domain_\":\"D\",\"name_\":\"N\",\"type_\":1,\"time_\":1,\"pid_\":1}",
        "{\"domain_\":\"D\",\"name_\":\"N\",\"type_\":1,\"time_\":1,\"pid_\":1,\"tid_\":1,\"K\":}",
        "{\"domain_\":\"D\",\"name_\":\"N\",\"type_\":1,\"time_\":1,\"pid_\":1,\"tid_\":1} trailing",
        "{\"domain_\":\"D\",\"name_\":\"N\",\"type_\":\"1\",\"time_\":1,\"pid_\":1,\"tid_\":1}",
    };
    for (const char* line : lines) {
        MIVO::testing::SysEventRecord record;
        std::string error;
        EXPECT_FALSE(MIVO::testing::ParseSysEventLine(line, &record, &error)) << line;
        EXPECT_FALSE(error.empty());
    }
}
