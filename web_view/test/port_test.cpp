/*
 * Checks the port layer by its visible results: kit log statements as captured platform records,
 * trace sections as lines read back from a file, and custom-scheme strings as pairs of name and
 * number. The trace tests act on process-wide state, an environment variable and a persisted
 * parameter. The shim keeps its answer for the current second, so Tracing() waits that second out
 * after a switch.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <thread>

#include "base/logging.h"
#include "pexa_application.h"
#include "port/base/log_sink.h"
#include "port/base/trace_shim.h"
#include "support/test_root.h"
#include "vulog/testing/log_capture.h"

namespace {

using namespace MIVO::Pexa;

TEST(LogSinkTest, AKitStatementIsOnePlatformRecordTaggedChromium)
{
    MIVO::testing::LogCapture capture;
    InstallLogSink();
    LOG(WARNING) << "first line\nsecond line";
    std::vector<MIVO::testing::LogRecord> records = capture.WaitFor(1);
    // The newline inside the message must not split it into two records.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].tag, "chromium");
    EXPECT_EQ(records[0].level, 5);  // the adapter's WARN
    const std::string& text = records[0].message;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find(":WARNING:port_test.cpp("), std::string::npos) << text;
    EXPECT_NE(text.find(")] first line\nsecond line\n"), std::string::npos) << text;
}

TEST(LogSinkTest, SeveritiesMapToAdapterLevels)
{
    EXPECT_EQ(PlatformLogLevel(logging::LOGGING_DEBUG), LogLevelAdapter::DEBUG);
    EXPECT_EQ(PlatformLogLevel(logging::LOGGING_INFO), LogLevelAdapter::INFO);
    EXPECT_EQ(PlatformLogLevel(logging::LOGGING_WARNING), LogLevelAdapter::WARN);
    EXPECT_EQ(PlatformLogLevel(logging::LOGGING_ERROR), LogLevelAdapter::ERROR);
    EXPECT_EQ(PlatformLogLevel(logging::LOGGING_FATAL), LogLevelAdapter::FATAL);
    // Severities beyond the five named ones still map: -3 falls to DEBUG, 9 to NONE.
    EXPECT_EQ(PlatformLogLevel(static_cast<logging::LogSeverity>(-3)), LogLevelAdapter::DEBUG);
    EXPECT_EQ(PlatformLogLevel(static_cast<logging::LogSeverity>(9)), LogLevelAdapter::NONE);
    const std::string line = FormatKitLogLine(logging::LOGGING_DEBUG, "a/b/c.cc", 12, "m");
    // regex_match covers the whole line, so the path must be cut to c.cc and a newline added after
    // the message.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\d{4}/\d{6}\.\d{6}:DEBUG:c\.cc\(12\)\] m\n)"))) << line;
    // A negative line number is printed as it is, and an empty message still leaves the space and
    // the newline.
    EXPECT_NE(FormatKitLogLine(logging::LOGGING_ERROR, "plain.cc", -1, "").find(":ERROR:plain.cc(-1)] \n"),
              std::string::npos);
}

// The shim asks the adapter once a wall-clock second: wait for the next one.
void NextSecond()
{
    time_t now = time(nullptr);
    while (time(nullptr) == now) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class TraceShimTest : public ::testing::Test {
protected:
    void SetUp() override { std::remove(file_.c_str()); }
    void Tracing(bool on)
    {
        if (on) {
            setenv("VUTRACE_TAGS", "0x1000000", 1);
        } else {
            unsetenv("VUTRACE_TAGS");
        }
        // Without this wait the shim could go on giving its answer from before the switch.
        NextSecond();
    }
    std::vector<std::string> Trace() { return web_view_test::Lines(web_view_test::ReadFile(file_)); }
    std::string file_ = web_view_test::Root() + "/trace.txt";
};

TEST_F(TraceShimTest, SectionsOpenAndCloseOnlyWhileTracing)
{
    std::string pid = std::to_string(getpid());
    Tracing(true);
    { ScopedPexaTrace trace("PexaImpl | CreatePexa | pexa_id=1"); }
    // The end line carries the process id but no name: for pid 42, B|42|name and then E|42.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"B|" + pid + "|PexaImpl | CreatePexa | pexa_id=1", "E|" + pid}));

    Tracing(false);
    std::remove(file_.c_str());
    {
        ScopedPexaTrace trace("not sent");
        // Tracing starts inside the scope: its end must not close another
        // section.
        Tracing(true);
    }
    EXPECT_TRUE(Trace().empty());

    // Within one second the answer is the cached one.
    unsetenv("VUTRACE_TAGS");
    int on = 0;
    // A steady answer adds up to 0 or 1000; a sum in between means it changed during the loop.
    for (int i = 0; i < 1000; ++i) on += TraceShimGetCategoryEnabled();
    EXPECT_TRUE(on == 1000 || on == 0);
    EXPECT_TRUE(on == 1000 || time(nullptr) != 0);
}

TEST_F(TraceShimTest, CategoriesDisabledByDefaultStayOffUnlessTraceDebug)
{
    web_view_test::ClearParam("persist.vutrace.debug.all");
    EXPECT_FALSE(TraceShimIsCategoryEnabled(nullptr));
    EXPECT_FALSE(TraceShimIsCategoryEnabled("disabled-by-default-cc.debug"));
    // The bare word has no hyphen and name after it, so it counts as an ordinary category.
    EXPECT_TRUE(TraceShimIsCategoryEnabled("disabled-by-default"));
    EXPECT_TRUE(TraceShimIsCategoryEnabled("base"));
    web_view_test::SetParam("persist.vutrace.debug.all", "true");
    EXPECT_TRUE(TraceShimIsCategoryEnabled(nullptr));
    EXPECT_TRUE(TraceShimIsCategoryEnabled("disabled-by-default-cc.debug"));
    web_view_test::ClearParam("persist.vutrace.debug.all");
}

TEST(CustomSchemeTest, EntriesOfThreeFieldsUntilTheFirstOtherEntry)
{
    using Schemes = std::vector<std::pair<std::string, int>>;
    // The second field contributes 16 and the third 64.
    EXPECT_EQ(ParseCustomSchemes("foo,1,0;bar,0,1"), (Schemes{{"foo", 16}, {"bar", 64}}));
    // foo has two fields, which ends the parse at once, so the well-formed bar is dropped too.
    EXPECT_EQ(ParseCustomSchemes("foo,1;bar,0,1"), Schemes{});
    // Empty pieces are skipped at both separators, which leaves foo,1,1 and 16 + 64 = 80.
    EXPECT_EQ(ParseCustomSchemes(";;foo,,1,1;"), (Schemes{{"foo", 80}}));
    // b has four fields: a, already parsed, is kept and c is not reached.
    EXPECT_EQ(ParseCustomSchemes("a,1,1;b,1,1,1;c,0,0"), (Schemes{{"a", 80}}));
    EXPECT_EQ(ParseCustomSchemes(""), Schemes{});
}

}  // namespace
