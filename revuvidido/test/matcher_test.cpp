// The custom vibration matcher on small packages: the examples of its
// rules as one table, merging, slicing and the interpolation's rounding.
#include <gtest/gtest.h>

#include "custom_vibration_matcher.h"

namespace {
using namespace MIVO::Sensors;

// Builds small vibration packages and checks what CustomVibrationMatcher makes of them. The first
// tests run whole packages through TransformTime and TransformEffect, and Pairs reduces the
// resulting effects to numbers that compare easily. The later ones call the static steps on their
// own: merging events and curves, interpolating, preparing points and turning slices into effects.
// In the expected lists each delay counts from the start of the previous effect, and a closing
// entry with value 0 carries the length of the last one.
VibrateEvent Transient(int32_t time, int32_t intensity, int32_t frequency)
{
    return {1, time, 0, intensity, frequency, 0, {}};
}

// Left empty, points makes the matcher use its default curve.
VibrateEvent Continuous(int32_t time, int32_t duration, int32_t intensity, std::vector<VibrateCurvePoint> points = {})
{
    return {0, time, duration, intensity, 0, 0, std::move(points)};
}

VibratePackage Package(std::vector<VibrateEvent> events, int32_t startTime = 0)
{
    VibratePackage package;
    package.patterns.push_back({startTime, 0, std::move(events)});
    return package;
}

// (delay, id or time) pairs.
std::vector<std::pair<int32_t, int32_t>> Pairs(const std::vector<CompositeEffect>& effects)
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const auto& effect : effects) {
        // The effects of TransformEffect are read through timeEffect too, so its time has to share
        // storage with the effect id.
        pairs.emplace_back(effect.timeEffect.delay, effect.timeEffect.time);
        EXPECT_EQ(effect.timeEffect.intensity, 0);
        EXPECT_EQ(effect.timeEffect.frequency, 0);
        EXPECT_EQ(effect.timeEffect.reserved, 0);
    }
    return pairs;
}

TEST(CustomVibrationMatcherTest, TransformsOfTheRulesExamples)
{
    using Expected = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        const char* name;
        VibratePackage package;
        bool time;  // TransformTime, else TransformEffect
        Expected expected;
    };
    // The id of a continuous slice is its duration times 100 plus its grade: 40 ms at grade 4 is
    // 4004, and two joined 50 ms slices at grade 3 are 10003. In the 130 ms event the falling
    // curve gives grades 6 and 2, so its slices stay separate as 5006 and 8002.
    const Case cases[] = {
        {"transient 100/32 is key 80 at factor 1", Package({Transient(0, 100, 32)}), false, {{0, 80}, {15, 0}}},
        {"40 ms at intensity 50 is grade 4", Package({Continuous(0, 40, 50)}), false, {{0, 4004}, {40, 0}}},
        {"two 50 ms grade-3 slices extend to one", Package({Continuous(0, 50, 40), Continuous(50, 50, 40)}), false,
         {{0, 10003}, {100, 0}}},
        {"130 ms is cut into 50 and 80", Package({Continuous(0, 130, 100, {{0, 100, 0}, {130, 0, 0}})}), false,
         {{0, 5006}, {50, 8002}, {80, 0}}},
        {"a weak transient takes a scaled row", Package({Transient(10, 25, 12)}), false, {{10, 94}, {15, 0}}},
        {"pattern start times count", Package({Transient(5, 100, 32)}, 100), false, {{105, 80}, {15, 0}}},
        {"time series", Package({Continuous(0, 20, 100), Continuous(100, 30, 100)}), true,
         {{0, 20}, {100, 30}, {30, 0}}},
        {"short events last 15 ms", Package({Continuous(0, 3, 100)}), true, {{0, 15}, {15, 0}}},
    };
    for (const auto& c : cases) {
        std::vector<CompositeEffect> effects;
        CustomVibrationMatcher matcher;
        int32_t ret = c.time ? matcher.TransformTime(c.package, effects) : matcher.TransformEffect(c.package, effects);
        EXPECT_EQ(ret, 0) << c.name;
        EXPECT_EQ(Pairs(effects), c.expected) << c.name;
    }
}

TEST(CustomVibrationMatcherTest, NoEventsAndUnknownTagsFail)
{
    CustomVibrationMatcher matcher;
    std::vector<CompositeEffect> effects;
    EXPECT_EQ(matcher.TransformTime(VibratePackage{}, effects), -1);
    EXPECT_EQ(matcher.TransformEffect(VibratePackage{}, effects), -1);
    // A pattern without events fails just like a package without patterns.
    EXPECT_EQ(matcher.TransformEffect(Package({}), effects), -1);
    EXPECT_TRUE(effects.empty());
    // What came before the unknown tag stays.
    VibrateEvent odd = Transient(100, 100, 32);
    odd.tag = 7;
    EXPECT_EQ(matcher.TransformEffect(Package({Transient(0, 100, 32), odd}), effects), -1);
    // The kept part has no closing entry: {15, 0} would follow after a success.
    EXPECT_EQ(Pairs(effects), (std::vector<std::pair<int32_t, int32_t>>{{0, 80}}));
}

TEST(CustomVibrationMatcherTest, MergesOverlapsIntoContinuousEventsOnly)
{
    struct Case {
        const char* name;
        std::vector<VibrateEvent> events;
        std::vector<int32_t> tags;
        std::vector<int32_t> durations;
    };
    // Events at 0..100 and 60..160 become one of 160 ms. A transient that comes first absorbs
    // nothing: it keeps its 15 ms although the continuous event starts at 5. An event starting at
    // 100, exactly where the previous one ends, does not overlap it.
    const Case cases[] = {
        {"two overlapping continuous events", {Continuous(0, 100, 50), Continuous(60, 100, 80)}, {0}, {160}},
        {"a transient inside a continuous event", {Continuous(0, 100, 50), Transient(20, 90, 30)}, {0}, {100}},
        {"a continuous event over a transient", {Transient(0, 90, 30), Continuous(5, 100, 50)}, {1, 0}, {15, 100}},
        {"back to back", {Continuous(0, 100, 50), Continuous(100, 20, 50)}, {0, 0}, {100, 20}},
    };
    for (const auto& c : cases) {
        VibratePattern mixed = CustomVibrationMatcher::MixedWaveProcess(Package(c.events));
        std::vector<int32_t> tags;
        std::vector<int32_t> durations;
        for (const auto& event : mixed.events) {
            tags.push_back(event.tag);
            durations.push_back(event.duration);
            // Every merged curve stays in time order.
            for (size_t i = 1; i < event.points.size(); ++i) {
                EXPECT_LE(event.points[i - 1].time, event.points[i].time) << c.name;
            }
        }
        EXPECT_EQ(tags, c.tags) << c.name;
        EXPECT_EQ(durations, c.durations) << c.name;
    }
}

TEST(CustomVibrationMatcherTest, MergeCurveCombinesTheOverlapAndKeepsTimeOrder)
{
    // Left 0..100 at 50, right 20..35 at 90 (a transient inside it).
    std::vector<VibrateCurvePoint> left = {{0, 50, 0}, {100, 50, 40}};
    std::vector<VibrateCurvePoint> right = {{20, 90, 30}, {35, 90, 30}};
    // Inside the overlap the larger intensity wins, 90 over 50. Left's points at 0 and 100 lie
    // outside it and come through unchanged.
    auto merged = CustomVibrationMatcher::MergeCurve(left, right);
    ASSERT_EQ(merged.size(), 4u);
    // Left's frequency at 20 is 8, at 35 it is 14: the means with 30.
    const std::vector<std::vector<int32_t>> expected = {{0, 50, 0}, {20, 90, 19}, {35, 90, 22}, {100, 50, 40}};
    for (size_t i = 0; i < merged.size(); ++i) {
        EXPECT_EQ((std::vector<int32_t>{merged[i].time, merged[i].intensity, merged[i].frequency}), expected[i]) << i;
    }
    // Equal times combine once.
    auto same = CustomVibrationMatcher::MergeCurve({{0, 10, 10}, {50, 10, 10}}, {{0, 60, 30}, {50, 20, 0}});
    // Four input points at two distinct times give two. Intensity is the larger value and
    // frequency the mean: (10 + 30) / 2 = 20 at time 0, and (10 + 0) / 2 = 5 at time 50.
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0].intensity, 60);
    EXPECT_EQ(same[0].frequency, 20);
    EXPECT_EQ(same[1].frequency, 5);
}

TEST(CustomVibrationMatcherTest, InterpolationTruncatesTowardZero)
{
    // Both ends lie at time 0, so there is no slope to divide by and the first value is returned.
    EXPECT_EQ(CustomVibrationMatcher::Interpolation(0, 0, 7, 9, 100), 7);
    EXPECT_EQ(CustomVibrationMatcher::Interpolation(0, 130, 100, 0, 50), 61);  // 61.5
    EXPECT_EQ(CustomVibrationMatcher::Interpolation(0, 3, 0, -10, 1), -3);     // -3.33
    EXPECT_EQ(CustomVibrationMatcher::Interpolation(0, 10, 0, 100, 10), 100);
    // Far out of range the result saturates instead of overflowing.
    EXPECT_EQ(CustomVibrationMatcher::Interpolation(0, 1, 0, INT32_MAX, INT32_MAX), INT32_MAX);
}

TEST(CustomVibrationMatcherTest, PreProcessScalesAndClampsPoints)
{
    VibrateEvent event = Continuous(30, 10, 50, {{0, 100, 90}, {5, 3, -20}});
    event.frequency = 20;
    CustomVibrationMatcher::PreProcessEvent(event);
    EXPECT_EQ(event.duration, 15);
    EXPECT_EQ(event.intensity, 50);
    EXPECT_EQ(event.points[0].time, 30);
    EXPECT_EQ(event.points[0].intensity, 50);
    // Point frequencies are added to the event's: 90 + 20 = 110 is cut to 100, and -20 + 20 gives
    // the 0 below. Intensities are scaled as percentages, so 3 at an event intensity of 50 is 1.5.
    EXPECT_EQ(event.points[0].frequency, 100);
    EXPECT_EQ(event.points[1].time, 35);
    EXPECT_EQ(event.points[1].intensity, 1);  // 1.5 truncated
    EXPECT_EQ(event.points[1].frequency, 0);
    // Without points: the default curve over the duration as it arrived.
    VibrateEvent plain = Continuous(0, 10, 100);
    CustomVibrationMatcher::PreProcessEvent(plain);
    ASSERT_EQ(plain.points.size(), 2u);
    // The curve ends at 10, the original duration, although the event itself is lengthened to 15.
    EXPECT_EQ(plain.points[1].time, 10);
    EXPECT_EQ(plain.duration, 15);
}

TEST(CustomVibrationMatcherTest, GradesFollowTheTwelveAndAHalfSteps)
{
    // The pairs sit on both sides of each step: 12 / 12.5 is below 1 and gives grade 0, 13 / 12.5
    // gives 1. An intensity of 100 would reach 8 and is held at 7.
    const std::pair<int32_t, int32_t> grades[] = {{0, 0},  {12, 0}, {13, 1}, {24, 1}, {25, 2}, {37, 2}, {38, 3},
                                                  {49, 3}, {50, 4}, {62, 4}, {63, 5}, {74, 5}, {75, 6}, {87, 6},
                                                  {88, 7}, {99, 7}, {100, 7}};
    for (const auto& [intensity, grade] : grades) {
        std::vector<CompositeEffect> effects;
        // start and duration carry the running effect from one call to the next. Resetting them
        // for each intensity keeps a slice from extending an earlier one.
        int32_t start = 0;
        int32_t duration = 0;
        CustomVibrationMatcher::ProcessContinuousEventSlice({0, 40, intensity, 0}, start, duration, effects);
        ASSERT_EQ(effects.size(), 1u);
        EXPECT_EQ(effects[0].primitiveEffect.effectId, 4000 + grade) << intensity;
    }
    // An extension stops at 1599 ms.
    std::vector<CompositeEffect> effects;
    int32_t start = 0;
    int32_t duration = 0;
    // These are 34 slices of 50 ms. After 31 of them the effect lasts 1550 ms, and one more would
    // make 1600, so a new effect begins. It takes the last three slices, 150 ms at grade 7, which
    // gives 15007.
    for (int32_t t = 0; t < 1700; t += 50) {
        CustomVibrationMatcher::ProcessContinuousEventSlice({t, 50, 100, 0}, start, duration, effects);
    }
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].primitiveEffect.effectId, 155007);
    EXPECT_EQ(effects[1].primitiveEffect.delay, 1550);
    EXPECT_EQ(effects[1].primitiveEffect.effectId, 15007);
}

}  // namespace
