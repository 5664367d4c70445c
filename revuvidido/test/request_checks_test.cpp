// The request helpers that need no play: parameter checks and the merge of
// a parameter into a package.
#include <gtest/gtest.h>

#include "revuvidido_service.h"

namespace {
using namespace MIVO::Sensors;

// Feeds hand-built packages and patterns to static helpers, so no service instance, host or
// vibrator is needed. The merge changes its package in place, which is why each merge case takes a
// fresh one from OnePattern. The bounds cases sit on both sides of each limit.
VibratePackage OnePattern()
{
    VibratePackage package;
    VibratePattern pattern;
    pattern.events.push_back({1, 0, 0, 90, 80, 0, {}});                           // transient
    pattern.events.push_back({0, 10, 100, 60, 5, 0, {}});                         // continuous, no points
    pattern.events.push_back({0, 200, 100, 70, 6, 0, {{0, 80, -90}, {100, 100, 90}}});  // with a curve
    package.patterns.push_back(pattern);
    return package;
}

TEST(RequestChecksTest, MergeScalesIntensitiesAndShiftsFrequencies)
{
    struct Case {
        VibrateParameter parameter;
        // transient, plain continuous, the curve's two points (intensity, frequency);
        // then the curved event's own values.
        std::vector<std::pair<int32_t, int32_t>> expected;
    };
    // Intensities are scaled in percent and frequencies shifted, then both are clamped. With {50,
    // 30} the transient's 90 becomes 45 and its 80 + 30 stops at 100, while the first point's -90
    // becomes -60. With -100 an event's frequency stops at 0 but a point's may go down to -100.
    // The curved event's own 70 and 6 stay as they are.
    const Case cases[] = {
        {{100, 0, 0}, {{90, 80}, {60, 5}, {80, -90}, {100, 90}, {70, 6}}},
        {{50, 30, 0}, {{45, 100}, {30, 35}, {40, -60}, {50, 100}, {70, 6}}},
        {{0, -100, 0}, {{0, 0}, {0, 0}, {0, -100}, {0, -10}, {70, 6}}},
        // Out of range parameters end at the bounds instead of overflowing.
        {{INT32_MAX, INT32_MAX, 0}, {{100, 100}, {100, 100}, {100, 100}, {100, 100}, {70, 6}}},
        {{INT32_MIN, INT32_MIN, 0}, {{0, 0}, {0, 0}, {0, -100}, {0, -100}, {70, 6}}},
    };
    for (const auto& c : cases) {
        VibratePackage package = OnePattern();
        RevuvididoService::MergeVibratorParmeters(c.parameter, package);
        const auto& events = package.patterns[0].events;
        std::vector<std::pair<int32_t, int32_t>> got = {
            {events[0].intensity, events[0].frequency},
            {events[1].intensity, events[1].frequency},
            {events[2].points[0].intensity, events[2].points[0].frequency},
            {events[2].points[1].intensity, events[2].points[1].frequency},
            {events[2].intensity, events[2].frequency},
        };
        EXPECT_EQ(got, c.expected) << c.parameter.intensity << " " << c.parameter.frequency;
    }
}

TEST(RequestChecksTest, ParameterAndPatternBounds)
{
    const std::pair<VibrateParameter, bool> parameters[] = {
        {{0, -100, 0}, true},  {{100, 100, 0}, true}, {{101, 0, 0}, false},
        {{-1, 0, 0}, false},   {{50, -101, 0}, false}, {{50, 101, 0}, false},
    };
    for (const auto& [parameter, valid] : parameters) {
        EXPECT_EQ(RevuvididoService::CheckVibratorParmeters(parameter), valid)
            << parameter.intensity << " " << parameter.frequency;
    }
    VibratePattern pattern;
    // 1799000 + 0 + 1000 is exactly 1800000 and still playable; one more millisecond is not.
    pattern.startTime = 1799000;
    pattern.events.push_back({0, 0, 1000, 50, 0, 0, {}});
    EXPECT_TRUE(IsPlayablePattern(pattern));
    pattern.events[0].duration = 1001;
    EXPECT_FALSE(IsPlayablePattern(pattern));
    // In 32 bits INT32_MAX + INT32_MAX + 1001 would wrap to 999 and look short, so the sum has to
    // be made in a wider type to be refused.
    pattern.startTime = INT32_MAX;
    pattern.events[0].time = INT32_MAX;
    EXPECT_FALSE(IsPlayablePattern(pattern));
}

}  // namespace
