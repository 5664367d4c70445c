/*
 * Tests the parcel forms of the vibration and light records and the choice of the vibrate mode.
 * Records are written to a parcel and read back in the same order, then parcels built by hand, cut
 * short or with counts over the limit, have to give nothing. The count limit is tried on the
 * writing side as well.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "light_infos.h"
#include "vibrator_infos.h"

namespace {
using namespace MIVO;
using namespace MIVO::Sensors;

// A transient without points and a continuous event with three, so both an empty and a filled
// point list pass through the parcel. The second event ends at 100 + 200 = 300 after the pattern
// start, which is the pattern duration.
VibratePattern TwoEventPattern()
{
    VibratePattern pattern;
    pattern.startTime = 5;
    pattern.patternDuration = 300;
    VibrateEvent first{1, 0, 48, 90, 20, 0, {}};
    VibrateEvent second{0, 100, 200, 70, 30, 1, {{0, 10, 5}, {50, 80, -3}, {200, 0, 0}}};
    pattern.events = {first, second};
    return pattern;
}

TEST(VibratorInfosTest, PatternAndParameterReadBackWhatWasWritten)
{
    // Both records share one parcel: the parameter reads correctly only if the pattern reader
    // consumes exactly what its writer wrote.
    Parcel parcel;
    VibratePattern pattern = TwoEventPattern();
    VibrateParameter parameter{55, -12, 7};
    ASSERT_TRUE(pattern.Marshalling(parcel));
    ASSERT_TRUE(parameter.Marshalling(parcel));
    auto readPattern = VibratePattern::Unmarshalling(parcel);
    auto readParameter = VibrateParameter::Unmarshalling(parcel);
    ASSERT_TRUE(readPattern && readParameter);
    EXPECT_EQ(readPattern->startTime, 5);
    ASSERT_EQ(readPattern->events.size(), 2u);
    ASSERT_EQ(readPattern->events[1].points.size(), 3u);
    // A negative value shows that the sign survives.
    EXPECT_EQ(readPattern->events[1].points[1].frequency, -3);
    EXPECT_EQ(readPattern->events[1].index, 1);
    EXPECT_EQ(readParameter->intensity, 55);
    EXPECT_EQ(readParameter->reserved, 7);
    VibrateParameter defaults;
    EXPECT_EQ(defaults.intensity, 100);
    EXPECT_EQ(defaults.frequency, 0);
}

TEST(VibratorInfosTest, CutOrOversizedParcelsGiveNothing)
{
    struct Case {
        const char* name;
        std::function<void(Parcel&)> write;
    };
    // Each case stops at a different depth of the pattern form. The value 1025 is one above the
    // limit of 1024 for events and points.
    const Case cases[] = {
        {"empty", [](Parcel&) {}},
        {"head only", [](Parcel& p) { p.WriteInt32(0); p.WriteInt32(0); }},
        {"event count above the limit", [](Parcel& p) { p.WriteInt32(0); p.WriteInt32(0); p.WriteUint32(1025); }},
        {"event missing", [](Parcel& p) { p.WriteInt32(0); p.WriteInt32(0); p.WriteUint32(1); }},
        {"point count above the limit",
         [](Parcel& p) {
             p.WriteInt32(0); p.WriteInt32(0); p.WriteUint32(1);
             // Stands for the six int32 of an event, from tag to index, so that the next value is
             // read as the point count.
             for (int i = 0; i < 6; ++i) { p.WriteInt32(1); }
             p.WriteUint32(1025);
         }},
        {"point cut",
         [](Parcel& p) {
             p.WriteInt32(0); p.WriteInt32(0); p.WriteUint32(1);
             for (int i = 0; i < 6; ++i) { p.WriteInt32(1); }
             p.WriteUint32(1);
             // Gives only the time of the promised point; its intensity and frequency are absent.
             p.WriteInt32(3);
         }},
    };
    for (const auto& c : cases) {
        Parcel parcel;
        c.write(parcel);
        EXPECT_FALSE(VibratePattern::Unmarshalling(parcel).has_value()) << c.name;
    }
    // Two of the three values a parameter needs.
    Parcel shortParameter;
    shortParameter.WriteInt32(1);
    shortParameter.WriteInt32(2);
    EXPECT_FALSE(VibrateParameter::Unmarshalling(shortParameter).has_value());
    Parcel shortAnimation;
    shortAnimation.WriteInt32(1);
    EXPECT_EQ(LightAnimationIPC::Unmarshalling(shortAnimation), nullptr);
    Parcel noLight;
    noLight.WriteString("light");
    EXPECT_EQ(LightInfoIPC::Unmarshalling(noLight), nullptr);
    Parcel longName;
    // Written directly because Marshalling would refuse such a name. The three numbers follow, so
    // only the name's length can cause the refusal.
    longName.WriteString(std::string(MAX_LIGHT_NAME_LENGTH + 1, 'x'));
    longName.WriteInt32(1); longName.WriteInt32(1); longName.WriteInt32(1);
    EXPECT_EQ(LightInfoIPC::Unmarshalling(longName), nullptr);
}

TEST(VibratorInfosTest, LimitsHoldOnBothSides)
{
    VibratePattern pattern;
    // The added events are default ones without points, so only their number can be at fault.
    pattern.events.resize(MAX_EVENT_COUNT + 1);
    Parcel parcel;
    EXPECT_FALSE(pattern.Marshalling(parcel));
    pattern.events.resize(MAX_EVENT_COUNT);
    // A new parcel, so the read below begins with the accepted pattern.
    Parcel full;
    ASSERT_TRUE(pattern.Marshalling(full));
    auto read = VibratePattern::Unmarshalling(full);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->events.size(), MAX_EVENT_COUNT);
}

TEST(VibratorInfosTest, LightRecordsReadBack)
{
    Parcel parcel;
    LightInfoIPC info;
    info.SetLightName("light_test");
    info.SetLightId(1);
    info.SetLightNumber(3);
    info.SetLightType(1);
    LightAnimationIPC animation(1, 200, 300);
    ASSERT_TRUE(info.Marshalling(parcel) && animation.Marshalling(parcel));
    // The readers return raw pointers that the caller owns; unique_ptr frees them even when an
    // assertion ends the test early.
    std::unique_ptr<LightInfoIPC> readInfo(LightInfoIPC::Unmarshalling(parcel));
    std::unique_ptr<LightAnimationIPC> readAnimation(LightAnimationIPC::Unmarshalling(parcel));
    ASSERT_TRUE(readInfo && readAnimation);
    EXPECT_EQ(readInfo->ToString(), "lightId:1, lightName:light_test, lightNumber:3, lightType:1");
    EXPECT_EQ(readAnimation->GetOnTime(), 200);
    EXPECT_EQ(readAnimation->GetOffTime(), 300);
}

TEST(VibratorInfosTest, VibrateModeFollowsTheStrongestFlag)
{
    struct Case {
        VibratorCapacity capacity;
        int32_t mode;
    };
    // The third case sets both mode flags and expects HD haptics to win; the last shows that time
    // delay alone leaves the mode at 0.
    const Case cases[] = {
        {{false, false, false}, 0}, {{false, true, false}, 1}, {{true, true, true}, 2}, {{false, false, true}, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.capacity.GetVibrateMode(), c.mode);
    }
}

}  // namespace
