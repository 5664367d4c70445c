// Runtime log lines, level parsing, and the trace marks and scopes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "parameters.h"
#include "qrun/task.h"
#include "test_util.h"
#include "util/qrun_log.h"
#include "util/trace.h"
#include "vulog/testing/log_capture.h"

namespace {

using MIVO::testing::LogCapture;

// Checks the runtime's log lines and trace marks by redirecting both to places the test can read.
// LogTest points the platform parameters at a temporary directory and sets the levels, after which
// LogCapture collects the lines. TraceTest names an output file and the enabled tags through
// environment variables and compares the file's whole text. Environment and log level belong to
// the process, so the fixtures set them before each test and reset them afterwards. A TempDir
// removes its directory with everything in it when destroyed, so it must outlive whatever writes
// there.
class TempDir {
public:
    TempDir()
    {
        // Has to be a writable array, as mkdtemp puts the generated name over the trailing X
        // characters in place.
        char pattern[] = "/tmp/qrun_log_testXXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { (void)system(("rm -rf " + path).c_str()); }
    std::string path;
};

// The directory is a member, so it is created before SetUp and removed after TearDown, and the
// parameters stay readable for the whole test.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the parameters below, so that they are stored in this test's own directory.
        setenv("MIVO_PARAM_DIR", params_.path.c_str(), 1);
        MIVO::system::SetParameter("persist.vulog.private", "false");
        MIVO::system::SetParameter("persist.vulog.level", "3");
        SetQRUNLogLevel(qrun::QRUN_LOG_DEBUG);
    }
    // Tests leave the level at -1 or at a warning level; without this reset, later tests would
    // lose lines.
    void TearDown() override { SetQRUNLogLevel(qrun::QRUN_LOG_DEBUG); }
    TempDir params_;
};

TEST_F(LogTest, LinesCarryIdFunctionAndLineAtThePlatformLevel)
{
    LogCapture capture;
    // Each line takes the next id, so the first one below must carry before + 1. That holds only
    // while no other thread logs in between.
    unsigned int before = GetLogId();
    QRUN_LOGE("value %d and %{public}s\n", 7, "text");
    QRUN_LOGW("warn\n");
    QRUN_LOGI("info\n");
    auto records = capture.WaitFor(3);
    ASSERT_EQ(records.size(), 3u);
    // TestBody is the method that gtest's macro generates around this code, so it is the function
    // name the logger sees.
    std::string expectedStart = std::to_string(before + 1) + ":TestBody:";
    EXPECT_EQ(records[0].message.rfind(expectedStart, 0), 0u) << records[0].message;
    // The "{public}" mark is removed before formatting, and the plain %d also prints its value, as
    // the fixture turns the private setting off.
    EXPECT_NE(records[0].message.find(" value 7 and text\n"), std::string::npos) << records[0].message;
    EXPECT_EQ(records[0].level, 6);
    EXPECT_EQ(records[1].level, 5);
    EXPECT_EQ(records[2].level, 4);
    EXPECT_EQ(records[0].domain, 0xD001719u);
    EXPECT_EQ(records[0].tag, "qrun");
    EXPECT_EQ(records[0].type, 3);
}

TEST_F(LogTest, RuntimeLevelFiltersBySeverity)
{
    LogCapture capture;
    SetQRUNLogLevel(qrun::QRUN_LOG_ERROR);
    QRUN_LOGW("dropped\n");
    QRUN_LOGD("dropped\n");
    QRUN_LOGE("kept\n");
    // A level below error shuts out even errors, so the last line must not arrive.
    SetQRUNLogLevel(-1);
    QRUN_LOGE("dropped\n");
    auto records = capture.WaitFor(1);
    // Lines that should have been dropped get 50 ms to turn up; the wait above ends with the first
    // line.
    usleep(50000);
    auto late = capture.Take();
    records.insert(records.end(), late.begin(), late.end());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].message.find("kept"), std::string::npos);
}

TEST_F(LogTest, OverlongLinesAreDroppedWhole)
{
    LogCapture capture;
    // 1000 characters arrive whole, while 1024 are too many and are dropped, not cut. The empty
    // line below isn't sent either, so three calls give one record.
    std::string fits(1000, 'a');
    std::string tooLong(1024, 'b');
    LogErr("%s", tooLong.c_str());
    LogErr("%s", fits.c_str());
    LogErr("%s", "");
    auto records = capture.WaitFor(1);
    usleep(50000);
    auto late = capture.Take();
    records.insert(records.end(), late.begin(), late.end());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, fits);
}

TEST_F(LogTest, DebugLowersTheLevelWhenThePlatformRefusesInfo)
{
    LogCapture capture;
    // The platform now refuses anything under 5. LogDebug notices and lowers the runtime's own
    // level to warning, so the info call below is already stopped by the runtime.
    MIVO::system::SetParameter("persist.vulog.level", "5");
    LogDebug("%s", "never printed");
    EXPECT_EQ(GetQRUNLogLevel(), qrun::QRUN_LOG_WARN);
    QRUN_LOGI("also dropped now\n");
    QRUN_LOGW("warnings still pass\n");
    auto records = capture.WaitFor(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].message.find("warnings still pass"), std::string::npos);
}

TEST(LogParseTest, EnvironmentTextsGiveTheLevel)
{
    // Each text with the levels it gives. Leading blanks and a plus sign are accepted and reading
    // stops at the first non-digit, so "2abc" gives 2. Null, empty, non-numeric or outside 0 to 3
    // falls back to 3 for logging and 1 for tracing; "99999999999" must do so too and not wrap
    // into the range.
    struct Case {
        const char* text;
        int logLevel;
        uint8_t traceLevel;
    } cases[] = {
        {nullptr, 3, 1}, {"", 3, 1},       {"0", 0, 0},           {"2abc", 2, 2},  {"  1", 1, 1},
        {"3", 3, 3},     {"4", 3, 1},      {"-1", 3, 1},          {"abc", 3, 1},   {"7", 3, 1},
        {"99999999999", 3, 1}, {"+2", 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qrun::LogLevelFromEnv(c.text), c.logLevel) << (c.text ? c.text : "(null)");
        EXPECT_EQ(qrun::TraceLevelFromEnv(c.text), c.traceLevel) << (c.text ? c.text : "(null)");
    }
}

TEST_F(LogTest, TraceLevelTextsLogWhatTheyChose)
{
    LogCapture capture;
    EXPECT_EQ(qrun::TraceLevelFromEnv("3"), 3);
    EXPECT_EQ(qrun::TraceLevelFromEnv("7"), 1);
    EXPECT_EQ(qrun::TraceLevelFromEnv("xyz"), 1);
    // Three calls but two lines: the accepted 3 is logged at level 5 and the refused 7 at level 6,
    // while the text without digits is expected to log nothing.
    auto records = capture.WaitFor(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].message.find(":TraceLevelManager:"), std::string::npos) << records[0].message;
    EXPECT_NE(records[0].message.find("set trace level 3\n"), std::string::npos);
    EXPECT_EQ(records[0].level, 5);
    EXPECT_NE(records[1].message.find("get invalid trace level, 7\n"), std::string::npos);
    EXPECT_EQ(records[1].level, 6);
}

TEST(StringReplaceTest, ReplacesLeftToRightAfterEachInsertion)
{
    // In the second case the replacement contains the searched text. The search has to resume
    // after what it inserted: "aaa" becomes six letters and then ends, where a search from the
    // start would never finish.
    struct Case {
        std::string text, from, to, expected;
    } cases[] = {
        {"%{public}s:%{public}d", "%{public}", "%", "%s:%d"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"none", "x", "y", "none"},
    };
    for (auto& c : cases) {
        qrun::StringReplace(c.text, c.from, c.to);
        EXPECT_EQ(c.text, c.expected);
    }
}

// Each test has a directory of its own, so its trace file starts out absent. The variables are
// removed again afterwards, or later tests in the process would go on tracing into a deleted path.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.path + "/trace.txt";
        setenv("VUTRACE_OUTPUT", path_.c_str(), 1);
        setenv("VUTRACE_TAGS", "0x2000", 1);
    }
    void TearDown() override
    {
        unsetenv("VUTRACE_TAGS");
        unsetenv("VUTRACE_OUTPUT");
    }
    // Returns an empty string when the file doesn't exist, which is how the cases that expect no
    // output are checked.
    std::string Read()
    {
        std::ifstream in(path_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    TempDir dir_;
    std::string path_;
};

TEST_F(TraceTest, MarksAndScopesFollowTagAndLevel)
{
    // Without the library nothing would be written, and a case that expects no output would pass
    // for the wrong reason.
    ASSERT_TRUE(qrun::TraceAdapter::Instance().TagEnabled()) << "the tracing library did not load";
    std::string pid = std::to_string(getpid());
    // An instant mark is written as a begin and an end line, with the number joined to the label:
    // "QRWK|" and 42 give "QRWK|42".
    qrun::TraceInstant("QRWK|", 42);
    { qrun::ScopedTrace kept(1, "level1"); }
    { qrun::ScopedTrace dropped(2, "level2"); }  // trace level is 1 by default
    qrun::TraceAsyncEnd("F", 9);
    // The tag is asked again for a mark outside any span, so 43 must be missing from the file.
    unsetenv("VUTRACE_TAGS");
    qrun::TraceInstant("QRWK|", 43);
    EXPECT_EQ(Read(), "B|" + pid + "|QRWK|42\nE|" + pid + "\nB|" + pid + "|level1\nE|" + pid + "\nF|" + pid +
                          "|F|9\n");
}

TEST_F(TraceTest, NestedSpansFollowTheEnclosingSpan)
{
    ASSERT_TRUE(qrun::TraceAdapter::Instance().TagEnabled()) << "the tracing library did not load";
    std::string pid = std::to_string(getpid());
    std::string nest = "B|" + pid + "|outer\nB|" + pid + "|inner\nE|" + pid + "\nE|" + pid + "\n";
    struct Case {
        const char* name;
        bool tagAtOuter;
        bool tagAtInner;
        uint64_t innerLevel;
        std::string expected;
    };
    // The inner span appears only if the outer one did and its own level is allowed. In the second
    // case the tag is on when the inner span starts, but the outer one wrote nothing, so neither
    // does the inner.
    const Case cases[] = {
        {"tag on throughout", true, true, 1, nest},
        {"tag off at the outer span, on at the inner", false, true, 1, ""},
        {"inner span above the trace level", true, true, 2, "B|" + pid + "|outer\nE|" + pid + "\n"},
    };
    for (const Case& c : cases) {
        // Removes the previous case's marks, since the whole file is compared.
        std::remove(path_.c_str());
        auto setTag = [](bool on) { on ? setenv("VUTRACE_TAGS", "0x2000", 1) : unsetenv("VUTRACE_TAGS"); };
        setTag(c.tagAtOuter);
        {
            qrun::ScopedTrace outer(1, "outer");
            setTag(c.tagAtInner);
            qrun::ScopedTrace inner(c.innerLevel, "inner", outer);
            // The end marks are written by the destructors at the closing brace, inner before
            // outer. The tag must be back to its state at the outer span by then, because the
            // tracing library drops marks handed over while it is off.
            setTag(c.tagAtOuter);
        }
        EXPECT_EQ(Read(), c.expected) << c.name;
    }
}

TEST_F(TraceTest, MarkInsideASpanFollowsTheSpan)
{
    ASSERT_TRUE(qrun::TraceAdapter::Instance().TagEnabled()) << "the tracing library did not load";
    std::string pid = std::to_string(getpid());
    auto setTag = [](bool on) { on ? setenv("VUTRACE_TAGS", "0x2000", 1) : unsetenv("VUTRACE_TAGS"); };
    struct Case {
        const char* name;
        bool tagAtSpan;
        bool tagAtMark;
        std::string expected;
    };
    // The mark goes by the span's decision, not by the tag of the moment. In the last case the tag
    // is on at the mark, but the span began without it, so nothing is written.
    const Case cases[] = {
        {"tag on throughout", true, true,
         "B|" + pid + "|outer\nB|" + pid + "|QRBK[dep]|7\nE|" + pid + "\nE|" + pid + "\n"},
        // The tracing library drops what it is handed while the tag is off.
        {"tag off since the span began", true, false, "B|" + pid + "|outer\nE|" + pid + "\n"},
        {"tag on only at the mark", false, true, ""},
    };
    for (const Case& c : cases) {
        std::remove(path_.c_str());
        setTag(c.tagAtSpan);
        {
            qrun::ScopedTrace outer(1, "outer");
            setTag(c.tagAtMark);
            qrun::TraceInstant("QRBK[dep]|", 7, outer, 1);
            // Restored before the span ends, so that its end mark isn't dropped in the second
            // case.
            setTag(c.tagAtSpan);
        }
        EXPECT_EQ(Read(), c.expected) << c.name;
    }
}

// A worker asks the tag once per task run: a tag switched on while a task
// runs shows in every run that starts after the switch, on any worker.
TEST_F(TraceTest, TagSwitchedOnDuringARunShowsInTheRunsAfterIt)
{
    ASSERT_TRUE(qrun::TraceAdapter::Instance().TagEnabled()) << "the tracing library did not load";
    std::string pid = std::to_string(getpid());
    // Off before the first submit, so the first run begins untraced.
    unsetenv("VUTRACE_TAGS");
    std::atomic<bool> started{false};
    std::atomic<bool> switched{false};
    std::atomic<uint64_t> childId{0};
    std::atomic<uint64_t> laterId{0};
    qrun_test::Submit([&] {
        started = true;
        // Holds the run open until the main thread has switched the tag on, which puts the switch
        // inside this run.
        while (!switched.load()) {
            std::this_thread::yield();
        }
        qrun_test::Submit([&] { childId = qrun_this_task_get_id(); });
        qrun_wait();
    });
    // Without this wait the tag could be on before the task starts, and the test would no longer
    // cover a switch during a run.
    ASSERT_TRUE(qrun_test::WaitFor([&] { return started.load(); }));
    setenv("VUTRACE_TAGS", "0x2000", 1);
    // Set after the variable, so the child is submitted only once the tag is on.
    switched = true;
    qrun_wait();
    qrun_test::Submit([&] { laterId = qrun_this_task_get_id(); });
    qrun_wait();
    std::string trace = Read();
    // The child was submitted from inside the run that saw the switch, the later task from outside
    // any task; both must be traced from begin to end.
    for (uint64_t id : {childId.load(), laterId.load()}) {
        std::string gid = std::to_string(id);
        // The separator before the id and the newline after it keep task 1 from matching a mark of
        // task 12.
        EXPECT_NE(trace.find("]|" + gid + "\n"), std::string::npos) << "no run begin of task " << gid << " in\n"
                                                                     << trace;
        EXPECT_NE(trace.find("F|" + pid + "|F|" + gid + "\n"), std::string::npos)
            << "no end mark of task " << gid << " in\n"
            << trace;
    }
}

}  // namespace
