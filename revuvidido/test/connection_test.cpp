// The connections in process: the simulated vibrator and light, the
// selectors before and without hardware, and the pattern conversion.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "compatible_connection.h"
#include "compatible_light_connection.h"
#include "light_zoqa_connection.h"
#include "mivo_testing/wait_until.h"
#include "vibrator_zoqa_connection.h"
#include "zoqa_connection.h"

namespace {
using namespace MIVO::Sensors;
using namespace std::chrono;
using MIVO::ZOQA::Vibrator::V1_1::CompositeEffect;
using MIVO::ZOQA::Vibrator::V1_1::YORX_VIBRATOR_MODE_ONCE;
using MIVO::ZOQA::Vibrator::V1_1::YORX_VIBRATOR_MODE_PRESET;

// How long the simulated vibrator reports running after start, in ms.
int64_t RunningMs(CompatibleConnection& connection)
{
    auto start = steady_clock::now();
    while (connection.IsVibratorRunning() && steady_clock::now() - start < seconds(5)) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

YorxCompositeEffect Delays(std::vector<int32_t> delays, int32_t type = 0)
{
    YorxCompositeEffect effect;
    effect.type = type;
    for (int32_t delay : delays) {
        CompositeEffect element{};
        element.timeEffect.delay = delay;
        element.timeEffect.time = 1000;
        effect.compositeEffects.push_back(element);
    }
    return effect;
}

TEST(CompatibleConnectionTest, RunsForTheEffectLengthAndStopsOnlyInItsMode)
{
    CompatibleConnection connection;
    ASSERT_EQ(connection.Start("haptic.fail"), 0);
    EXPECT_TRUE(connection.IsVibratorRunning());
    int64_t ran = RunningMs(connection);
    EXPECT_GE(ran, 45);
    EXPECT_LT(ran, 400);
    // The worker ended by itself; a stop in its mode releases it.
    EXPECT_EQ(connection.Stop(YORX_VIBRATOR_MODE_PRESET), 0);

    ASSERT_EQ(connection.Start("haptic.clock.timer"), 0);
    EXPECT_EQ(connection.Stop(YORX_VIBRATOR_MODE_ONCE), VIBRATOR_OFF_ERR);
    EXPECT_TRUE(connection.IsVibratorRunning());
    EXPECT_EQ(connection.Stop(static_cast<YorxVibratorMode>(2)), VIBRATOR_OFF_ERR);
    EXPECT_TRUE(connection.IsVibratorRunning());
    auto before = steady_clock::now();
    EXPECT_EQ(connection.Stop(YORX_VIBRATOR_MODE_PRESET), 0);
    EXPECT_FALSE(connection.IsVibratorRunning());
    // A stop is seen at once, not at the end of the 2 s effect.
    EXPECT_LT(steady_clock::now() - before, milliseconds(500));
}

TEST(CompatibleConnectionTest, CompositeLengthIsTheSumOfDelays)
{
    CompatibleConnection connection;
    ASSERT_EQ(connection.EnableCompositeEffect(Delays({0, 100, 30})), 0);
    int64_t ran = RunningMs(connection);
    EXPECT_GE(ran, 115);
    EXPECT_LT(ran, 500);
    EXPECT_EQ(connection.Stop(YORX_VIBRATOR_MODE_PRESET), 0);
    EXPECT_EQ(connection.EnableCompositeEffect(Delays({})), VIBRATOR_ON_ERR);
    // Delays past the range of a length saturate instead of wrapping to a
    // negative (already ended) vibration.
    ASSERT_EQ(connection.EnableCompositeEffect(Delays({INT32_MAX, INT32_MAX})), 0);
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_TRUE(connection.IsVibratorRunning());
    EXPECT_EQ(connection.Stop(YORX_VIBRATOR_MODE_PRESET), 0);
    // A type outside time and primitive effects counts as no length.
    ASSERT_EQ(connection.EnableCompositeEffect(Delays({500}, 7)), 0);
    EXPECT_LT(RunningMs(connection), 200);
    EXPECT_EQ(connection.Stop(YORX_VIBRATOR_MODE_PRESET), 0);
}

TEST(CompatibleConnectionTest, SecondStartMovesTheEndOfTheRunningWorker)
{
    CompatibleConnection connection;
    ASSERT_EQ(connection.StartOnce(1000), 0);
    std::this_thread::sleep_for(milliseconds(20));
    ASSERT_EQ(connection.StartOnce(80), 0);
    auto start = steady_clock::now();
    while (connection.IsVibratorRunning() && steady_clock::now() - start < seconds(5)) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    // 80 ms from the worker's own start, not 1 s and not 80 ms more.
    EXPECT_LT(steady_clock::now() - start, milliseconds(400));
    EXPECT_EQ(connection.Stop(YORX_VIBRATOR_MODE_ONCE), 0);
}

TEST(CompatibleConnectionTest, EffectTableAndFixedAnswers)
{
    CompatibleConnection connection;
    struct Case {
        const char* effect;
        bool supported;
        int32_t duration;
    };
    const Case cases[] = {{"haptic.clock.timer", true, 2000}, {"haptic.default.effect", true, 804},
                          {"haptic.threshold", true, 42},     {"haptic.long_press.heavy", true, 80},
                          {"haptic.unknown", false, 0},       {"", false, 0}};
    for (const auto& c : cases) {
        auto info = connection.GetEffectInfo(c.effect);
        ASSERT_TRUE(info.has_value()) << c.effect;
        EXPECT_EQ(info->isSupported, c.supported) << c.effect;
        EXPECT_EQ(info->duration, c.duration) << c.effect;
    }
    EXPECT_EQ(connection.Start("haptic.unknown"), VIBRATOR_ON_ERR);
    EXPECT_FALSE(connection.IsVibratorRunning());
    int32_t delay = -1;
    EXPECT_EQ(connection.GetDelayTime(0, delay), 0);
    EXPECT_EQ(delay, 10);
    VibratorCapacity capacity{true, false, true};
    EXPECT_EQ(connection.GetVibratorCapacity(capacity), 0);
    EXPECT_TRUE(capacity.isSupportHdHaptic && capacity.isSupportTimeDelay && !capacity.isSupportPresetMapping);
    EXPECT_EQ(connection.PlayPattern(VibratePattern{}), 0);
}

TEST(CompatibleLightConnectionTest, SwitchingTable)
{
    struct Step {
        const char* what;
        bool on;
        int32_t lightId;
        LightAnimationIPC animation;
        int32_t direct;
        int32_t selector;
    };
    const Step steps[] = {
        {"on", true, 1, {0, 0, 0}, 0, 0},
        {"on again", true, 1, {0, 0, 0}, 0, 0},
        {"off", false, 1, {}, 0, 0},
        {"off again", false, 1, {}, LIGHT_NOT_ON_ERR, LIGHT_OFF_ERR},
        {"unknown light on", true, 2, {0, 0, 0}, LIGHT_ON_ERR, LIGHT_ON_ERR},
        {"unknown light off", false, 2, {}, LIGHT_ON_ERR, LIGHT_OFF_ERR},
        {"timed, on time 0", true, 1, {1, 0, 100}, LIGHT_OFF_ERR, LIGHT_ON_ERR},
        {"gradient, off time -1", true, 1, {2, 100, -1}, LIGHT_OFF_ERR, LIGHT_ON_ERR},
        {"steady, on time 0", true, 1, {0, 0, 0}, 0, 0},
    };
    CompatibleLightConnection direct;
    // The selector without hardware falls back to the same simulated light.
    LightZoqaConnection selector;
    ASSERT_EQ(selector.ConnectZoqa(), 0);
    for (const auto& step : steps) {
        LightColor color{0xff0000};
        int32_t directResult = step.on ? direct.TurnOn(step.lightId, color, step.animation) : direct.TurnOff(step.lightId);
        int32_t selectorResult =
            step.on ? selector.TurnOn(step.lightId, color, step.animation) : selector.TurnOff(step.lightId);
        EXPECT_EQ(directResult, step.direct) << step.what;
        EXPECT_EQ(selectorResult, step.selector) << step.what;
    }
    std::vector<LightInfoIPC> lights(3);
    EXPECT_EQ(selector.GetLightList(lights), 0);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].ToString(), "lightId:1, lightName:light_test, lightNumber:3, lightType:1");
    // Connected again (a restart), the list still holds the light once.
    ASSERT_EQ(selector.ConnectZoqa(), 0);
    EXPECT_EQ(selector.GetLightList(lights), 0);
    EXPECT_EQ(lights.size(), 1u);
}

TEST(SelectorTest, BeforeConnectEveryOperationFails)
{
    VibratorZoqaConnection vibrator;
    EXPECT_EQ(vibrator.StartOnce(100), VIBRATOR_ZOQA_CONNECT_ERR);
    EXPECT_EQ(vibrator.Start("haptic.fail"), VIBRATOR_ZOQA_CONNECT_ERR);
    EXPECT_EQ(vibrator.EnableCompositeEffect(Delays({10})), VIBRATOR_ZOQA_CONNECT_ERR);
    EXPECT_EQ(vibrator.Stop(YORX_VIBRATOR_MODE_ONCE), VIBRATOR_ZOQA_CONNECT_ERR);
    EXPECT_EQ(vibrator.DestroyZoqaConnection(), VIBRATOR_ZOQA_CONNECT_ERR);
    int32_t delay = 0;
    EXPECT_EQ(vibrator.GetDelayTime(0, delay), VIBRATOR_ZOQA_CONNECT_ERR);
    VibratorCapacity capacity;
    EXPECT_EQ(vibrator.GetVibratorCapacity(capacity), VIBRATOR_ZOQA_CONNECT_ERR);
    EXPECT_EQ(vibrator.PlayPattern(VibratePattern{}), VIBRATOR_ZOQA_CONNECT_ERR);
    EXPECT_FALSE(vibrator.IsVibratorRunning());
    EXPECT_FALSE(vibrator.GetEffectInfo("haptic.fail").has_value());

    LightZoqaConnection light;
    std::vector<LightInfoIPC> lights(2);
    EXPECT_EQ(light.GetLightList(lights), 0);
    EXPECT_TRUE(lights.empty());
    EXPECT_EQ(light.TurnOn(1, LightColor{}, LightAnimationIPC{}), -1);
    EXPECT_EQ(light.TurnOff(1), -1);
    EXPECT_EQ(light.DestroyZoqaConnection(), -1);

    // Hardware connection without an interface: 22 for every call.
    ZoqaConnection zoqa;
    EXPECT_EQ(zoqa.StartOnce(10), VIBRATOR_INTERFACE_MISSING);
    EXPECT_EQ(zoqa.Start(""), VIBRATOR_ON_ERR);
    EXPECT_EQ(zoqa.EnableCompositeEffect(Delays({})), VIBRATOR_ON_ERR);
    EXPECT_FALSE(zoqa.IsVibratorRunning());
    EXPECT_FALSE(zoqa.GetEffectInfo("haptic.fail").has_value());
    EXPECT_EQ(zoqa.DestroyZoqaConnection(), 0);
}

TEST(SelectorTest, WithoutHardwareTheSimulatedVibratorServes)
{
    VibratorZoqaConnection vibrator;
    ASSERT_EQ(vibrator.ConnectZoqa(), 0);
    EXPECT_EQ(vibrator.Start(""), VIBRATOR_ON_ERR);
    EXPECT_EQ(vibrator.Start("haptic.unknown"), VIBRATOR_ON_ERR);
    ASSERT_EQ(vibrator.Start("haptic.charging"), 0);
    EXPECT_TRUE(vibrator.IsVibratorRunning());
    EXPECT_EQ(vibrator.Stop(YORX_VIBRATOR_MODE_ONCE), VIBRATOR_OFF_ERR);
    EXPECT_EQ(vibrator.Stop(YORX_VIBRATOR_MODE_PRESET), 0);
    auto info = vibrator.GetEffectInfo("haptic.unknown");
    ASSERT_TRUE(info.has_value());
    EXPECT_FALSE(info->isSupported);
}

TEST(ZoqaConnectionTest, PatternBecomesAHapticPacket)
{
    VibratePattern pattern;
    pattern.startTime = 40;
    pattern.events.push_back({1, 0, 48, 90, 20, 3, {}});
    pattern.events.push_back({0, 100, 200, 70, 30, 4, {{0, 10, 5}, {50, 80, -3}}});
    auto packet = ZoqaConnection::ToHapticPacket(pattern);
    EXPECT_EQ(packet.time, 40);
    EXPECT_EQ(packet.eventNum, 2);
    ASSERT_EQ(packet.events.size(), 2u);
    EXPECT_EQ(packet.events[0].type, 1);
    EXPECT_EQ(packet.events[0].index, 3);
    EXPECT_EQ(packet.events[0].pointNum, 0);
    EXPECT_EQ(packet.events[1].pointNum, 2);
    EXPECT_EQ(packet.events[1].points[1].frequency, -3);
    EXPECT_EQ(packet.events[1].points[1].reserved, 0);
    auto empty = ZoqaConnection::ToHapticPacket(VibratePattern{});
    EXPECT_EQ(empty.eventNum, 0);
    EXPECT_TRUE(empty.events.empty());
}

}  // namespace
