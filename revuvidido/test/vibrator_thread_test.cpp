// The play thread against a recording vibrator: what each mode sends,
// how long it waits, and how fast a stop ends a wait.
#include <gtest/gtest.h>

#include <thread>

#include "fake_vibrator.h"
#include "mivo_testing/wait_until.h"
#include "vibrator_thread.h"
#include "vulog/testing/log_capture.h"

namespace {
using namespace MIVO::Sensors;
using namespace std::chrono;
using revuvidido_test::FakeVibrator;
using MIVO::ZOQA::Vibrator::V1_1::CompositeEffect;

// Plays run on a VibratorThread whose commands go to a FakeVibrator, which records each call with
// its time, so a play is judged by the order of the calls and the gaps between them. Play hands
// over a record, starts the thread and polls until it has ended; Stop raises the exit flag, wakes
// the wait and joins. Where a return value matters, the tests call the thread's play methods
// directly on their own thread. The fake keeps its calls for the whole test, so later counts
// include earlier plays.
int64_t MsBetween(steady_clock::time_point from, steady_clock::time_point to)
{
    return duration_cast<milliseconds>(to - from).count();
}

class VibratorThreadTest : public ::testing::Test {
protected:
    // Ends a play that a failed assertion may have left running, before the fixture's members are
    // destroyed. The flag is set before the wake-up so that the woken wait finds it.
    void TearDown() override
    {
        thread_.SetExitStatus(true);
        thread_.WakeUp();
        thread_.NotifyExitSync();
    }
    // Plays info on the thread and waits until it ends; the time it took.
    int64_t Play(const VibrateInfo& info)
    {
        auto start = steady_clock::now();
        // The record has to be in place before Start, because the thread reads it as soon as it
        // runs.
        thread_.UpdateVibratorEffect(info);
        EXPECT_EQ(thread_.Start("VibratorThread"), MIVO::ThreadStatus::Ok);
        EXPECT_TRUE(MIVO::testing::WaitUntil([this] { return !thread_.IsRunning(); }, seconds(10)));
        // Includes starting the thread and the polling, so upper bounds in the tests leave room: a
        // 200 ms play may take up to 400.
        return MsBetween(start, steady_clock::now());
    }
    // Stops the running play the way the service does.
    void Stop()
    {
        thread_.SetExitStatus(true);
        thread_.WakeUp();
        thread_.NotifyExitSync();
        // Lowered only after the join. Earlier, the running play could miss the request; left
        // raised, it would carry over into the next play.
        thread_.SetExitStatus(false);
    }
    // Fills in what all plays share; duration, count, effect or package are set by each test.
    VibrateInfo Record(const std::string& mode)
    {
        VibrateInfo info;
        info.mode = mode;
        info.packageName = "mivo.app.test";
        return info;
    }

    // Declared before the thread that uses it, so it is built first and destroyed last.
    FakeVibrator vibrator_;
    VibratorThread thread_{vibrator_};
};

TEST_F(VibratorThreadTest, TimeWaitsItsDurationThenStopsInOnceMode)
{
    MIVO::testing::LogCapture logs;
    VibrateInfo info = Record(VIBRATE_TIME);
    info.duration = 200;
    int64_t took = Play(info);
    auto calls = vibrator_.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "StartOnce");
    EXPECT_EQ(calls[0].value, 200);
    EXPECT_EQ(calls[1].name, "Stop");
    // The value of a Stop tells the mode it ends: 0 after a timed play, 1 after a preset effect.
    EXPECT_EQ(calls[1].value, 0);
    EXPECT_GE(MsBetween(calls[0].at, calls[1].at), 200);
    EXPECT_LT(took, 400);
    for (const auto& record : logs.Take()) {
        // That line belongs to an interrupted play and must not appear when the time runs out
        // normally.
        EXPECT_EQ(record.message.find("Stop duration"), std::string::npos);
    }
}

TEST_F(VibratorThreadTest, AStopEndsTheWaitAtOnce)
{
    MIVO::testing::LogCapture logs;
    VibrateInfo info = Record(VIBRATE_TIME);
    info.duration = 2000;
    thread_.UpdateVibratorEffect(info);
    ASSERT_EQ(thread_.Start("VibratorThread"), MIVO::ThreadStatus::Ok);
    // Gives the thread time to send StartOnce and enter its wait, so that the stop really
    // interrupts something.
    std::this_thread::sleep_for(milliseconds(100));
    auto stopAt = steady_clock::now();
    Stop();
    int64_t stopTook = MsBetween(stopAt, steady_clock::now());
    // About 1900 ms of the play are left at this point, so a stop that sat out the wait would fail
    // clearly.
    EXPECT_LT(stopTook, 50);
    auto calls = vibrator_.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].name, "Stop");
    // An interrupted play still has to send its Stop, or the motor would run on for the rest of
    // its time.
    EXPECT_EQ(calls[1].value, 0);
    EXPECT_LT(MsBetween(calls[0].at, calls[1].at), 300);
    EXPECT_TRUE(MIVO::testing::WaitUntil([&logs] {
        for (const auto& record : logs.Take()) {
            if (record.tag == "VibratorThread" &&
                record.message == "in PlayOnce Stop duration:2000, package:mivo.app.test") {
                return true;
            }
        }
        return false;
    }));
}

TEST_F(VibratorThreadTest, PresetRepeatsTheEffectAndCountZeroSendsNothing)
{
    VibrateInfo info = Record(VIBRATE_PRESET);
    info.effect = "haptic.fail";
    info.duration = 60;
    info.count = 3;
    Play(info);
    auto calls = vibrator_.Calls();
    ASSERT_EQ(calls.size(), 6u);
    // Three repeats give six calls in pairs, with Start at 0, 2 and 4 and the matching Stop right
    // after each.
    for (size_t i = 0; i < 6; i += 2) {
        EXPECT_EQ(calls[i].name, "Start");
        EXPECT_EQ(calls[i].text, "haptic.fail");
        EXPECT_EQ(calls[i + 1].name, "Stop");
        EXPECT_EQ(calls[i + 1].value, 1);
        EXPECT_GE(MsBetween(calls[i].at, calls[i + 1].at), 60);
    }
    info.count = 0;
    Play(info);
    // Still the six calls from before: a count of 0 does not even send a Stop.
    EXPECT_EQ(vibrator_.Calls().size(), 6u);
}

TEST_F(VibratorThreadTest, CompositeListsGoInChunksOf128EachFollowedByItsDelaySum)
{
    VibrateInfo info = Record(VIBRATE_CUSTOM_COMPOSITE_EFFECT);
    YorxCompositeEffect composite;
    composite.type = 1;
    for (int i = 0; i < 300; ++i) {
        CompositeEffect element{};
        // With a delay of 1 on each element, a chunk's delay sum equals its length: 300 elements
        // go as 128, 128 and 44, with at least 128 ms after each of the first two.
        element.primitiveEffect.delay = 1;
        element.primitiveEffect.effectId = 5007;
        composite.compositeEffects.push_back(element);
    }
    EXPECT_EQ(thread_.PlayCompositeEffect(info, composite), 0);
    auto calls = vibrator_.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].value, 128);
    EXPECT_EQ(calls[1].value, 128);
    EXPECT_EQ(calls[2].value, 44);
    EXPECT_GE(MsBetween(calls[0].at, calls[1].at), 128);
    EXPECT_GE(MsBetween(calls[1].at, calls[2].at), 128);
    for (const auto& chunk : vibrator_.Composites()) {
        EXPECT_EQ(chunk.type, 1);
    }
    // A type that is neither time nor primitive sends nothing.
    composite.type = 2;
    EXPECT_EQ(thread_.PlayCompositeEffect(info, composite), -1);
    EXPECT_EQ(vibrator_.Calls().size(), 3u);
}

TEST_F(VibratorThreadTest, CustomPackagesAreMatchedAndUnknownModesEndAtOnce)
{
    VibrateInfo info = Record(VIBRATE_CUSTOM_COMPOSITE_EFFECT);
    info.package.patterns.push_back({0, 0, {{1, 0, 0, 100, 32, 0, {}}}});
    Play(info);
    auto composites = vibrator_.Composites();
    ASSERT_EQ(composites.size(), 1u);
    EXPECT_EQ(composites[0].type, 1);
    // The single event in the package is turned into two elements by the matcher.
    ASSERT_EQ(composites[0].compositeEffects.size(), 2u);
    EXPECT_EQ(composites[0].compositeEffects[0].primitiveEffect.effectId, 80);
    EXPECT_EQ(composites[0].compositeEffects[1].primitiveEffect.delay, 15);

    info.mode = VIBRATE_CUSTOM_COMPOSITE_TIME;
    Play(info);
    composites = vibrator_.Composites();
    ASSERT_EQ(composites.size(), 2u);
    // The same package played in time mode gives type 0 in place of 1, and the type decides which
    // member of an element is to be read.
    EXPECT_EQ(composites[1].type, 0);
    EXPECT_EQ(composites[1].compositeEffects[0].timeEffect.time, 15);

    // No events: the matcher fails and nothing is sent.
    info.package.patterns[0].events.clear();
    Play(info);
    EXPECT_EQ(vibrator_.Composites().size(), 2u);

    size_t before = vibrator_.Calls().size();
    for (const char* mode : {"butt", "nonsense", ""}) {
        EXPECT_LT(Play(Record(mode)), 100) << mode;
    }
    EXPECT_EQ(vibrator_.Calls().size(), before);
}

TEST_F(VibratorThreadTest, HdPatternsSpanTheirStartTimesAndSendNothing)
{
    VibrateInfo info = Record(VIBRATE_CUSTOM_HD);
    info.package.patterns = {{100, 0, {}}, {300, 0, {}}};
    int64_t took = Play(info);
    // Start times count from the beginning of the play, so the waits are 100 and then 200 ms, 300
    // in all and not 400.
    EXPECT_GE(took, 300);
    EXPECT_LT(took, 600);
    // Decreasing start times: the negative delay does not wait.
    info.package.patterns = {{100, 0, {}}, {0, 0, {}}};
    took = Play(info);
    // The second wait would be 0 - 100 = -100 ms and is passed over, leaving only the first 100.
    EXPECT_GE(took, 100);
    EXPECT_LT(took, 300);
    EXPECT_TRUE(vibrator_.Calls().empty());
}

TEST_F(VibratorThreadTest, FailedStartsReturnFailureWithoutStopping)
{
    vibrator_.failWith = 7;
    VibrateInfo info = Record(VIBRATE_TIME);
    info.duration = 1000;
    // The fake's code 7 is not passed on; the caller sees -1 for any failed start.
    EXPECT_EQ(thread_.PlayOnce(info), -1);
    info = Record(VIBRATE_PRESET);
    info.effect = "haptic.fail";
    info.count = 2;
    EXPECT_EQ(thread_.PlayEffect(info), -1);
    auto calls = vibrator_.Calls();
    // One call from each play: the preset gives up at its first failure though count is 2, and no
    // Stop follows a start that failed.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "StartOnce");
    EXPECT_EQ(calls[1].name, "Start");
}

}  // namespace
