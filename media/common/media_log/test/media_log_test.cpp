/*
 * Tests the logging macros from the outside: each call is compared with what a capture of the
 * platform log received and with the lines in the shared dump log. Both sinks outlive a single
 * call, so tests that count dump lines clear the dump first and take the captured records after
 * each step. The log level is changed through a parameter, in a directory set up before the tests
 * run.
 */
#include "media_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "parameters.h"

#include "media_dfx.h"
#include "mivo_testing/temp_dir.h"
#include "vulog/testing/log_capture.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("MediaLogProbe");

// The level switch lives in a parameter directory of this test's own, set
// before anything reads a parameter; removed at exit.
const MIVO::testing::TempDir g_parameterDir("media_log_test");
// Variables of one source file are initialised in the order they are defined, so the directory
// exists before its path is used here. The result is kept for the level test, which must not
// change parameters elsewhere.
const bool g_privateParameters = setenv("MIVO_PARAM_DIR", g_parameterDir.path().c_str(), 1) == 0;

using MIVO::Media::DfxLogDump;
using MIVO::testing::LogCapture;

struct Probe {
    Probe() { MEDIA_LOG_INSTANCE_CREATE(); }
    ~Probe() { MEDIA_LOG_INSTANCE_DESTROY(); }
};

int CheckPositive(int value)
{
    MEDIA_CHECK_AND_RETURN_RET(value > 0, -1);
    return value;
}

void CheckNotNull(const void* pointer, bool& reached)
{
    MEDIA_CHECK_AND_RETURN(pointer != nullptr);
    reached = true;
}

std::string LastDumpLine()
{
    auto lines = DfxLogDump::GetInstance().GetLines();
    return lines.empty() ? "" : lines.back();
}

}  // namespace

TEST(MediaLogTest, EachLevelGoesToPlatformLogAndDumpLog)
{
    LogCapture capture;
    DfxLogDump::GetInstance().Clear();
    struct Case {
        int level;
        const char* dumpLevel;
    };
    const Case cases[] = {{3, "LOGD"}, {4, "LOGI"}, {5, "LOGW"}, {6, "LOGE"}};
    for (const auto& c : cases) {
        // The level is part of the macro's name, so each case needs its own call; the arguments
        // are the same, and so the texts can be compared alike.
        switch (c.level) {
            case 3: MEDIA_LOGD("value %{public}d of %{public}s", 7, "seven"); break;
            case 4: MEDIA_LOGI("value %{public}d of %{public}s", 7, "seven"); break;
            case 5: MEDIA_LOGW("value %{public}d of %{public}s", 7, "seven"); break;
            default: MEDIA_LOGE("value %{public}d of %{public}s", 7, "seven"); break;
        }
        auto records = capture.Take();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, c.level);
        EXPECT_EQ(records[0].type, 3);
        EXPECT_EQ(records[0].domain, 0xD002B2Bu);
        EXPECT_EQ(records[0].tag, "MediaLogProbe");
        // GoogleTest puts a test's code in a method named TestBody, which is what __FUNCTION__
        // gives here.
        EXPECT_EQ(records[0].message.rfind("{TestBody():", 0), 0u) << records[0].message;
        EXPECT_NE(records[0].message.find("} value 7 of seven"), std::string::npos) << records[0].message;

        std::string dumped = LastDumpLine();
        EXPECT_NE(dumped.find(std::string(c.dumpLevel) + " MediaLogProbe: {TestBody():"), std::string::npos) << dumped;
        EXPECT_NE(dumped.find("} value 7 of seven"), std::string::npos) << dumped;
        // The dump text must not keep a privacy marker, which printf would not understand.
        EXPECT_EQ(dumped.find("{public}"), std::string::npos) << dumped;
    }
}

TEST(MediaLogTest, InstanceLinesCarryTheLow24BitsOfTheAddress)
{
    LogCapture capture;
    auto probe = std::make_unique<Probe>();
    char expected[32];
    // The address has to be formatted while the object is alive; after reset() the pointer is
    // null.
    std::snprintf(expected, sizeof(expected), "0x%06lX Instances ", MIVO::Media::MediaFakePointer(probe.get()));
    probe.reset();
    auto records = capture.Take();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].message.find(std::string(expected) + "create"), std::string::npos) << records[0].message;
    EXPECT_NE(records[1].message.find(std::string(expected) + "destroy"), std::string::npos) << records[1].message;
    EXPECT_EQ(MIVO::Media::MediaFakePointer(reinterpret_cast<void*>(0x12ABCDEFul)), 0xABCDEFul);
}

TEST(MediaLogTest, FailedChecksLogTheirExpressionAndReturn)
{
    LogCapture capture;
    EXPECT_EQ(CheckPositive(5), 5);
    // A check that passes must not log. Taking the records here also keeps the next count to the
    // failed check alone.
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_EQ(CheckPositive(0), -1);
    auto records = capture.Take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 6);
    EXPECT_NE(records[0].message.find("} value > 0, check failed! ret = -1"), std::string::npos) << records[0].message;

    bool reached = false;
    CheckNotNull(nullptr, reached);
    EXPECT_FALSE(reached);
    records = capture.Take();
    ASSERT_EQ(records.size(), 1u);
    const std::string& message = records[0].message;
    // This macro returns no value, so its message must end right after the expression, with no
    // "ret =" part.
    EXPECT_EQ(message.substr(message.size() - std::string("pointer != nullptr, check failed!").size()),
              "pointer != nullptr, check failed!");
    CheckNotNull(&reached, reached);
    EXPECT_TRUE(reached);
}

TEST(MediaLogTest, LinesBelowTheLogLevelGoNowhere)
{
    ASSERT_TRUE(g_privateParameters);
    LogCapture capture;
    DfxLogDump::GetInstance().Clear();
    // At level 4 the debug line, level 3, is dropped and the info line, level 4, still passes.
    ASSERT_TRUE(MIVO::system::SetParameter("persist.vulog.level", "4"));
    MEDIA_LOGD("hidden %{public}d", 1);
    MEDIA_LOGI("shown %{public}d", 2);
    // Puts the level back to debug before the checks, so that a failing ASSERT cannot leave later
    // tests without their debug lines.
    ASSERT_TRUE(MIVO::system::SetParameter("persist.vulog.level", "3"));
    auto records = capture.Take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].message.find("shown 2"), std::string::npos);
    auto lines = DfxLogDump::GetInstance().GetLines();
    // The dump was cleared at the start, so a single line shows that the hidden message did not
    // reach it either.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("LOGI"), std::string::npos) << lines[0];
}
