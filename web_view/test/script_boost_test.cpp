// The script-run boost through the kit's stub script runner, with a clock
// the test sets and the adapters' record of boost requests.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "port/third_party/blink/clockboost_util.h"
#include "third_party/blink/v8_script_runner.h"
#include "web_adapter_testing.h"

namespace {

constexpr int64_t kStart = 1700000000LL * 1000000;

class ScriptBoostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClockboostUtil::ResetForTesting();
        ClockboostUtil::SetClockForTesting([this] { return now_.load(); });
        ClockboostUtil::InstallScriptRunHook();
        MIVO::Pexa::Testing::AdapterTestFace::ClearCalls();
    }
    void TearDown() override
    {
        blink::V8ScriptRunner::SetCompiledClassicScriptHook(nullptr);
        ClockboostUtil::SetClockForTesting(nullptr);
        ClockboostUtil::ResetForTesting();
    }
    // Boost requests since the last call.
    int Boosts()
    {
        int n = 0;
        for (const std::string& call : MIVO::Pexa::Testing::AdapterTestFace::Calls()) {
            if (call == "clockboost.apply 10020") ++n;
        }
        MIVO::Pexa::Testing::AdapterTestFace::ClearCalls();
        return n;
    }
    void At(double seconds) { now_ = kStart + static_cast<int64_t>(seconds * 1e6); }

    std::atomic<int64_t> now_{kStart};
};

TEST_F(ScriptBoostTest, WindowOfTenWholeSecondsWithBoostsTwoSecondsApart)
{
    struct {
        double at;
        int boosts;
    } steps[] = {
        {0, 1},    // the first script boosts at once
        {1.9, 0},  // 1.9 s counts as 1
        {2.0, 1},
        {3.9, 0},
        {9.9, 1},  // 9 whole seconds: still open, 7.9 after the last boost
        {10.0, 0}, // closes the window
        {3.0, 0},  // and it stays closed whatever the clock says
    };
    for (const auto& step : steps) {
        At(step.at);
        ASSERT_TRUE(blink::V8ScriptRunner::CompileAndRunScript("var a = [1, {b: '('}];"));
        EXPECT_EQ(Boosts(), step.boosts) << "at +" << step.at << " s";
    }
    EXPECT_TRUE(ClockboostUtil::IsFinishedForTesting());
}

TEST_F(ScriptBoostTest, AScriptThatDoesNotCompileNeverAsks)
{
    EXPECT_FALSE(blink::V8ScriptRunner::CompileAndRunScript("function f( {"));
    EXPECT_EQ(Boosts(), 0);
    // The window starts with the first compiled script, not the failed one.
    At(11);
    EXPECT_TRUE(blink::V8ScriptRunner::CompileAndRunScript("f()"));
    EXPECT_EQ(Boosts(), 1);
}

TEST_F(ScriptBoostTest, ScriptThreadsAtOnceTakeOneBoostPerInterval)
{
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 200; ++i) blink::V8ScriptRunner::CompileAndRunScript("x()");
        });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(Boosts(), 1);
    At(12);
    threads.clear();
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] { blink::V8ScriptRunner::CompileAndRunScript("y()"); });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(Boosts(), 0);
    EXPECT_TRUE(ClockboostUtil::IsFinishedForTesting());
}

// Pages ask for parse events only while a script could still boost.
TEST_F(ScriptBoostTest, ScriptEventsAreWantedUntilTheWindowCanOnlyClose)
{
    EXPECT_TRUE(blink::V8ScriptRunner::WantsClassicScriptEvents()) << "before the first script";
    At(50);
    EXPECT_TRUE(blink::V8ScriptRunner::WantsClassicScriptEvents()) << "no window without a script";
    ASSERT_TRUE(blink::V8ScriptRunner::CompileAndRunScript("a()"));
    struct {
        double at;
        bool wanted;
    } steps[] = {
        {59.9, true},   // 9 whole seconds
        {60.0, false},  // a script now would only close the window
        {40.0, true},   // the clock set back: the window has not ended
    };
    for (const auto& step : steps) {
        At(step.at);
        EXPECT_EQ(blink::V8ScriptRunner::WantsClassicScriptEvents(), step.wanted) << "at " << step.at << " s";
    }
    At(60);
    ASSERT_TRUE(blink::V8ScriptRunner::CompileAndRunScript("b()"));
    ASSERT_TRUE(ClockboostUtil::IsFinishedForTesting());
    At(40);
    EXPECT_FALSE(blink::V8ScriptRunner::WantsClassicScriptEvents()) << "closed for good";
    // Another hook without a test wants them while installed.
    blink::V8ScriptRunner::SetCompiledClassicScriptHook(+[] {});
    EXPECT_TRUE(blink::V8ScriptRunner::WantsClassicScriptEvents());
    blink::V8ScriptRunner::SetCompiledClassicScriptHook(nullptr);
    EXPECT_FALSE(blink::V8ScriptRunner::WantsClassicScriptEvents());
}

}  // namespace
