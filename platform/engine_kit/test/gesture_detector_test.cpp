// Touch sequences into scroll and fling gestures.
#include "kit/gesture_detector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cef_kit::Gesture;
using cef_kit::GestureDetector;

// Plays scripted finger strokes into a GestureDetector and compares the gestures it calls back
// with, and their times, against an expected string. Feed sends each row of a script as a touch
// list of one point, turns its milliseconds into nanoseconds and holds x at 100, so only y moves.
// One test runs a table of strokes with a new detector for each, so no finger or fling carries
// over; the other follows a single fling to its end.
struct Touch {
    int at_ms;
    cef_touch_event_type_t type;
    int id;
    float y;
};

void Feed(const std::vector<Touch>& touches, GestureDetector* detector)
{
    for (const Touch& t : touches) {
        CefTouchEvent e;
        e.id = t.id;
        e.x = 100;
        e.y = t.y;
        e.type = t.type;
        detector->OnTouchEvents({e}, int64_t {t.at_ms} * 1000000);
    }
}

TEST(GestureDetectorTest, TouchSequencesGiveTheirGestures)
{
    const auto P = CEF_TET_PRESSED, M = CEF_TET_MOVED, R = CEF_TET_RELEASED, C = CEF_TET_CANCELLED;
    struct Case {
        const char* name;
        std::vector<Touch> touches;
        const char* gestures;  // "at:gesture" each
    };
    // The thresholds show in the numbers: 7 px of travel (500 to 493) stays silent, while 10 px
    // (500 to 490) begins a scroll and sends its first update at the same time. A fling logs no
    // end of its own; here the next press brings it.
    const Case cases[] = {
        {"a tap", {{0, P, 1, 500}, {50, R, 1, 500}}, ""},
        {"within the slop", {{0, P, 1, 500}, {20, M, 1, 493}, {40, R, 1, 493}}, ""},
        {"a slow drag", {{0, P, 1, 500}, {100, M, 1, 490}, {200, M, 1, 487}, {900, R, 1, 487}},
         "100:begin 100:update 200:update 900:end "},
        {"a fast swipe", {{0, P, 1, 500}, {16, M, 1, 480}, {32, M, 1, 440}, {48, R, 1, 400}},
         "16:begin 16:update 32:update 48:fling "},
        {"a press cancels the fling", {{0, P, 1, 500}, {16, M, 1, 450}, {32, R, 1, 400}, {300, P, 1, 400}, {320, R, 1, 400}},
         "16:begin 16:update 32:fling 300:cancel 300:end "},
        {"a second finger does not drive it",
         {{0, P, 1, 500}, {10, P, 2, 300}, {20, M, 2, 200}, {30, M, 1, 480}, {40, R, 2, 200}, {600, R, 1, 480}},
         "30:begin 30:update 600:end "},
        {"a cancelled touch ends the scroll", {{0, P, 1, 500}, {16, M, 1, 450}, {32, C, 1, 450}},
         "16:begin 16:update 32:end "},
        {"held still before lifting", {{0, P, 1, 500}, {16, M, 1, 400}, {400, R, 1, 400}},
         "16:begin 16:update 400:end "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log;
        GestureDetector detector([&log](Gesture g, int64_t now) {
            // Indexed by the enum's value, so the order here must match that of Gesture.
            static const char* names[] = {"begin", "update", "end", "fling", "cancel"};
            log += std::to_string(now / 1000000) + ":" + names[static_cast<int>(g)] + " ";
        });
        Feed(c.touches, &detector);
        EXPECT_EQ(log, c.gestures);
    }
}

TEST(GestureDetectorTest, AFlingsEndEndsItsScrollOnce)
{
    std::vector<Gesture> seen;
    GestureDetector detector([&seen](Gesture g, int64_t) { seen.push_back(g); });
    Feed({{0, CEF_TET_PRESSED, 1, 500}, {16, CEF_TET_MOVED, 1, 400}, {32, CEF_TET_RELEASED, 1, 300}}, &detector);
    EXPECT_TRUE(detector.flinging());
    // Up the screen: the content scrolls towards its end.
    EXPECT_EQ(detector.fling_velocity_x(), 0);
    // The finger rises 100 px in 16 ms, which gives +6250 px/s: the sign is opposite to the
    // finger's movement in y.
    EXPECT_NEAR(detector.fling_velocity_y(), 100 / 0.016, 1);
    detector.OnFlingEnd(500000000);
    // The scroll is already closed, so this repeat must add no second kScrollEnd.
    detector.OnFlingEnd(600000000);
    EXPECT_EQ(seen, (std::vector<Gesture> {Gesture::kScrollBegin, Gesture::kScrollUpdate, Gesture::kFlingStart,
                                           Gesture::kScrollEnd}));
    EXPECT_FALSE(detector.flinging());
}

}  // namespace
