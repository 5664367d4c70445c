// The off-screen view's recogniser over scripted touch strokes.
#include "port/cef/libcef/browser/osr/gesture_recognizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using MIVO::Pexa::OsrGesture;
using MIVO::Pexa::OsrGestureRecognizer;
using MIVO::Pexa::OsrTouchPoint;

// One scripted input. A timer step uses only ms, so its id and position are placeholders. Times
// are absolute milliseconds on the same clock for touches and timers.
struct Step {
    char kind;  // 'p' press, 'm' move, 'r' release, 'c' cancel, 't' timer
    int id;
    float x, y;
    int64_t ms;
};

const char* Name(OsrGesture::Type type)
{
    switch (type) {
        case OsrGesture::SCROLL_BEGIN: return "scroll-begin";
        case OsrGesture::SCROLL_UPDATE: return "scroll-update";
        case OsrGesture::SCROLL_END: return "scroll-end";
        case OsrGesture::FLING_START: return "fling";
        case OsrGesture::PINCH_BEGIN: return "pinch-begin";
        case OsrGesture::PINCH_UPDATE: return "pinch-update";
        case OsrGesture::PINCH_END: return "pinch-end";
        case OsrGesture::TAP: return "tap";
        case OsrGesture::DOUBLE_TAP: return "double-tap";
        case OsrGesture::LONG_PRESS: return "long-press";
        default: return "other";
    }
}

// Plays the steps in order through a fresh recogniser and returns what it reported, in the order
// reported. The result vector is declared before the recogniser, so the callback's reference to it
// stays valid for the recogniser's whole life.
std::vector<OsrGesture> Recognise(bool double_tap, const std::vector<Step>& steps)
{
    std::vector<OsrGesture> out;
    OsrGestureRecognizer recognizer(double_tap, [&](const OsrGesture& g) { out.push_back(g); });
    for (const Step& s : steps) {
        if (s.kind == 't') {
            recognizer.OnTimer(s.ms);
            continue;
        }
        OsrTouchPoint point;
        // Any kind other than p, m or r ends up as a cancel, so a mistyped letter in a script
        // would be played as one. Timer steps never get this far.
        point.type = s.kind == 'p'   ? OsrTouchPoint::PRESSED
                     : s.kind == 'm' ? OsrTouchPoint::MOVED
                     : s.kind == 'r' ? OsrTouchPoint::RELEASED
                                     : OsrTouchPoint::CANCELLED;
        point.id = s.id;
        point.x = s.x;
        point.y = s.y;
        point.time_ms = s.ms;
        recognizer.OnTouch(point);
    }
    return out;
}

// Joins the gesture names with single spaces, so one string comparison checks kind, count and
// order together. No gestures gives an empty string, which the rows expecting nothing rely on.
std::string Names(const std::vector<OsrGesture>& gestures)
{
    std::string names;
    for (const OsrGesture& g : gestures) names += std::string(names.empty() ? "" : " ") + Name(g.type);
    return names;
}

// Each row is an independent script with its own recogniser, so no finger or pending tap carries
// over to the next one.
TEST(GestureRecognizerTest, StrokesMakeTheirGestures)
{
    struct Case {
        const char* what;
        bool double_tap;
        std::vector<Step> steps;
        const char* gestures;
    };
    // Several rows pin a limit from both sides. With a release at 50, a timer at 349 yields
    // nothing and one at 350 yields the tap, so the wait is 300 ms from the release, end included.
    // The two quick drags make identical moves and differ only in the release, 8 ms or 268 ms
    // after the last move, which decides the fling. In the pinch row the fingers go from 100 to
    // 200 to 250 apart, and the finger left over after the first release adds no gesture.
    const std::vector<Case> cases = {
        {"tap", false, {{'p', 1, 10, 10, 0}, {'m', 1, 14, 13, 40}, {'r', 1, 14, 13, 80}}, "tap"},
        {"two taps without double taps", false,
         {{'p', 1, 10, 10, 0}, {'r', 1, 10, 10, 50}, {'p', 1, 12, 10, 120}, {'r', 1, 12, 10, 170}}, "tap tap"},
        {"double tap", true,
         {{'p', 1, 10, 10, 0}, {'r', 1, 10, 10, 50}, {'p', 1, 12, 10, 120}, {'r', 1, 12, 10, 170}, {'t', 0, 0, 0, 900}},
         "double-tap"},
        {"a lone tap waits for the double-tap time", true, {{'p', 1, 10, 10, 0}, {'r', 1, 10, 10, 50}, {'t', 0, 0, 0, 349}},
         ""},
        {"then is a tap", true, {{'p', 1, 10, 10, 0}, {'r', 1, 10, 10, 50}, {'t', 0, 0, 0, 350}}, "tap"},
        {"a far second touch is two taps", true,
         {{'p', 1, 10, 10, 0}, {'r', 1, 10, 10, 50}, {'p', 1, 300, 10, 120}, {'r', 1, 300, 10, 170}, {'t', 0, 0, 0, 900}},
         "tap tap"},
        {"long press, no tap after it", false, {{'p', 1, 10, 10, 0}, {'t', 0, 0, 0, 500}, {'r', 1, 10, 10, 700}},
         "long-press"},
        {"long press found by a late point without a timer", false,
         {{'p', 1, 10, 10, 0}, {'m', 1, 11, 10, 600}, {'r', 1, 11, 10, 650}}, "long-press"},
        {"no scroll after a long press", false,
         {{'p', 1, 10, 10, 0}, {'t', 0, 0, 0, 520}, {'m', 1, 10, 200, 540}, {'r', 1, 10, 200, 560}}, "long-press"},
        {"slow drag: scroll, no fling", false,
         {{'p', 1, 10, 10, 0}, {'m', 1, 10, 30, 50}, {'m', 1, 10, 50, 100}, {'r', 1, 10, 50, 400}},
         "scroll-begin scroll-update scroll-update scroll-end"},
        {"quick drag: fling", false,
         {{'p', 1, 10, 10, 0}, {'m', 1, 10, 60, 16}, {'m', 1, 10, 110, 32}, {'r', 1, 10, 110, 40}},
         "scroll-begin scroll-update scroll-update fling scroll-end"},
        {"a drag that stops before the release: no fling", false,
         {{'p', 1, 10, 10, 0}, {'m', 1, 10, 60, 16}, {'m', 1, 10, 110, 32}, {'r', 1, 10, 110, 300}},
         "scroll-begin scroll-update scroll-update scroll-end"},
        {"pinch", false,
         {{'p', 1, 100, 100, 0}, {'p', 2, 200, 100, 10}, {'m', 2, 300, 100, 30}, {'m', 1, 50, 100, 50},
          {'r', 2, 300, 100, 70}, {'r', 1, 50, 100, 80}},
         "pinch-begin pinch-update pinch-update pinch-end"},
        {"two fingers held still: nothing", false,
         {{'p', 1, 100, 100, 0}, {'p', 2, 200, 100, 10}, {'m', 2, 203, 100, 30}, {'r', 2, 203, 100, 70},
          {'r', 1, 100, 100, 80}},
         ""},
        {"cancel ends the scroll and makes no tap", false,
         {{'p', 1, 10, 10, 0}, {'m', 1, 10, 40, 20}, {'c', 1, 10, 40, 30}, {'r', 1, 10, 40, 40}},
         "scroll-begin scroll-update scroll-end"},
        {"points of unknown fingers are ignored", false, {{'m', 5, 10, 40, 0}, {'r', 5, 10, 40, 10}}, ""},
    };
    for (const Case& c : cases) {
        // The left side is a std::string, so this compares text and not pointers. The row's
        // description is printed on failure, as the loop would otherwise not tell which script
        // broke.
        EXPECT_EQ(Names(Recognise(c.double_tap, c.steps)), c.gestures) << c.what;
    }
}

// Checks the numbers inside the gestures, where the table above checks only their kinds.
TEST(GestureRecognizerTest, GesturesCarryTheirMovement)
{
    std::vector<OsrGesture> out = Recognise(false, {{'p', 1, 10, 10, 0},
                                              {'m', 1, 10, 30, 10},
                                              {'m', 1, 16, 45, 20},
                                              {'r', 1, 16, 45, 25}});
    // Fatal on purpose: the lines below index into the vector, and a shorter result would be read
    // out of range.
    ASSERT_EQ(Names(out), "scroll-begin scroll-update scroll-update fling scroll-end");
    // The first update carries the slop the recogniser waited through.
    EXPECT_FLOAT_EQ(out[1].delta_y, 20);
    // Later updates carry only the step since the previous point: from (10, 30) to (16, 45) is 6
    // and 15.
    EXPECT_FLOAT_EQ(out[2].delta_x, 6);
    EXPECT_FLOAT_EQ(out[2].delta_y, 15);
    // Velocity is in units per second, taken from the last move: 6 and 15 in 10 ms give 600 and
    // 1500. An average over the whole stroke would give 1750 for y, 35 in 20 ms.
    EXPECT_FLOAT_EQ(out[3].velocity_x, 600);
    EXPECT_FLOAT_EQ(out[3].velocity_y, 1500);

    // No finger is lifted, so no pinch-end is expected.
    out = Recognise(false, {{'p', 1, 100, 100, 0}, {'p', 2, 200, 100, 10}, {'m', 2, 300, 100, 30}, {'m', 1, 0, 100, 40}});
    ASSERT_EQ(Names(out), "pinch-begin pinch-update pinch-update");
    // Each scale is relative to the update before it, not to the start; multiplied together, 2 and
    // 1.5 give the total of 3.
    EXPECT_FLOAT_EQ(out[1].scale, 2);    // 100 to 200 apart
    EXPECT_FLOAT_EQ(out[2].scale, 1.5);  // 200 to 300
    // The pinch is placed midway between the fingers, here at 0 and 300.
    EXPECT_FLOAT_EQ(out[2].x, 150);

    // The second touch lands about 58 units from the first and still pairs with it, while the
    // table's touch 290 units away does not. The gesture takes the second touch's position, and no
    // timer step is needed to get it.
    out = Recognise(true, {{'p', 1, 10, 10, 0}, {'r', 1, 10, 10, 50}, {'p', 1, 40, 60, 120}, {'r', 1, 40, 60, 170}});
    ASSERT_EQ(Names(out), "double-tap");
    EXPECT_FLOAT_EQ(out[0].x, 40);
    EXPECT_FLOAT_EQ(out[0].y, 60);
}

// NextTimer gives an absolute time, with 0 for nothing pending. The recogniser has no callback
// here, so the tap that falls due at the end must be handled without one.
TEST(GestureRecognizerTest, NextTimerNamesTheDueWork)
{
    OsrGestureRecognizer recognizer(true, nullptr);
    EXPECT_EQ(recognizer.NextTimer(), 0);
    // Only the time is set. The long-press deadline expected below depends on a default point
    // being a press.
    OsrTouchPoint point;
    point.time_ms = 1000;
    recognizer.OnTouch(point);
    EXPECT_EQ(recognizer.NextTimer(), 1000 + OsrGestureRecognizer::kLongPressMs);
    point.type = OsrTouchPoint::RELEASED;
    point.time_ms = 1100;
    recognizer.OnTouch(point);
    // The release drops the long-press deadline and starts the double-tap wait, counted from the
    // release at 1100 and not from the press at 1000.
    EXPECT_EQ(recognizer.NextTimer(), 1100 + OsrGestureRecognizer::kDoubleTapMs);
    // Running the timer at exactly the deadline must finish the work; otherwise the same time
    // would be named again.
    recognizer.OnTimer(1100 + OsrGestureRecognizer::kDoubleTapMs);
    EXPECT_EQ(recognizer.NextTimer(), 0);
}

}  // namespace
