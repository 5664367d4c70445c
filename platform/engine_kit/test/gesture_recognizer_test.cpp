// The gesture recogniser over scripted touch strokes, and the scroll and
// fling stream the input router hears from it.
#include "kit/gesture_recognizer.h"
#include "kit/scroll_gesture_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cef_kit::Gesture;
using cef_kit::GestureRecognizer;
using cef_kit::ScrollGestureSource;
using cef_kit::TouchGesture;
using cef_kit::TouchPoint;

// Runs scripted strokes through two layers: GestureRecognizer, which names taps, presses, scrolls,
// flings and pinches, and ScrollGestureSource, which reports scrolls and flings alone. Recognise
// replays Step rows on a new recogniser and collects what it emits, and Names flattens that into
// one string to compare. Feed does the same job for the source with touch lists stamped in
// nanoseconds. Time exists only as the numbers in the scripts, so nothing falls due until a later
// point or timer step brings the time with it.
struct Step {
    char kind;  // 'p' press, 'm' move, 'r' release, 'c' cancel, 't' timer
    int id;
    float x, y;
    int64_t ms;
};

const char* Name(TouchGesture::Type type)
{
    switch (type) {
        case TouchGesture::SCROLL_BEGIN: return "scroll-begin";
        case TouchGesture::SCROLL_UPDATE: return "scroll-update";
        case TouchGesture::SCROLL_END: return "scroll-end";
        case TouchGesture::FLING_START: return "fling";
        case TouchGesture::PINCH_BEGIN: return "pinch-begin";
        case TouchGesture::PINCH_UPDATE: return "pinch-update";
        case TouchGesture::PINCH_END: return "pinch-end";
        case TouchGesture::TAP: return "tap";
        case TouchGesture::DOUBLE_TAP: return "double-tap";
        case TouchGesture::LONG_PRESS: return "long-press";
        default: return "other";
    }
}

// Returns the gestures in the order they were emitted. The recogniser lives only for this call, so
// a tap still waiting for a possible second one is lost at the end unless the script has a timer
// step late enough to let it out.
std::vector<TouchGesture> Recognise(bool double_tap, const std::vector<Step>& steps)
{
    std::vector<TouchGesture> out;
    GestureRecognizer recognizer(double_tap, [&](const TouchGesture& g) { out.push_back(g); });
    for (const Step& s : steps) {
        // A timer step uses only its time; its id and position are filler. It has to leave the
        // loop here, because the choice below would turn its letter into a cancel.
        if (s.kind == 't') {
            recognizer.OnTimer(s.ms);
            continue;
        }
        TouchPoint point;
        point.type = s.kind == 'p'   ? TouchPoint::PRESSED
                     : s.kind == 'm' ? TouchPoint::MOVED
                     : s.kind == 'r' ? TouchPoint::RELEASED
                                     : TouchPoint::CANCELLED;
        point.id = s.id;
        point.x = s.x;
        point.y = s.y;
        point.time_ms = s.ms;
        recognizer.OnTouch(point);
    }
    return out;
}

std::string Names(const std::vector<TouchGesture>& gestures)
{
    // The space goes before each name but the first, so an empty list gives an empty string, which
    // is what the silent strokes below expect.
    std::string names;
    for (const TouchGesture& g : gestures) names += std::string(names.empty() ? "" : " ") + Name(g.type);
    return names;
}

TEST(GestureRecognizerTest, StrokesMakeTheirGestures)
{
    struct Case {
        const char* what;
        bool double_tap;
        std::vector<Step> steps;
        const char* gestures;
    };
    // Many rows come in pairs around a limit. Moving from y 10 to 18 is 8 px and still a tap. A
    // tap released at 50 is held back at 349 and let out at 350, so the wait is 300 ms, counted
    // from the release. With a finger down, 500 ms make a long press, which then rules out both
    // tap and scroll. The fling rows need 50 px/s at the last move and a release no more than 100
    // ms after it.
    const std::vector<Case> cases = {
        {"tap", false, {{'p', 1, 10, 10, 0}, {'m', 1, 14, 13, 40}, {'r', 1, 14, 13, 80}}, "tap"},
        {"a move of exactly the slop is still a tap", false,
         {{'p', 1, 10, 10, 0}, {'m', 1, 10, 18, 40}, {'r', 1, 10, 18, 80}}, "tap"},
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
        // 10 px in 200 ms is 50 px/s, 9.8 px 49 px/s.
        {"released at the fling speed: fling", false,
         {{'p', 1, 10, 10, 0}, {'m', 1, 10, 20, 200}, {'r', 1, 10, 20, 250}},
         "scroll-begin scroll-update fling scroll-end"},
        {"released just under it: no fling", false,
         {{'p', 1, 10, 10, 0}, {'m', 1, 10, 19.8f, 200}, {'r', 1, 10, 19.8f, 250}},
         "scroll-begin scroll-update scroll-end"},
        {"released 100 ms after the last move: fling", false,
         {{'p', 1, 10, 10, 0}, {'m', 1, 10, 60, 16}, {'m', 1, 10, 110, 32}, {'r', 1, 10, 110, 132}},
         "scroll-begin scroll-update scroll-update fling scroll-end"},
        {"released 101 ms after it: the finger stopped, no fling", false,
         {{'p', 1, 10, 10, 0}, {'m', 1, 10, 60, 16}, {'m', 1, 10, 110, 32}, {'r', 1, 10, 110, 133}},
         "scroll-begin scroll-update scroll-update scroll-end"},
        {"pinch", false,
         {{'p', 1, 100, 100, 0}, {'p', 2, 200, 100, 10}, {'m', 2, 300, 100, 30}, {'m', 1, 50, 100, 50},
          {'r', 2, 300, 100, 70}, {'r', 1, 50, 100, 80}},
         "pinch-begin pinch-update pinch-update pinch-end"},
        {"two fingers held still: nothing", false,
         {{'p', 1, 100, 100, 0}, {'p', 2, 200, 100, 10}, {'m', 2, 203, 100, 30}, {'r', 2, 203, 100, 70},
          {'r', 1, 100, 100, 80}},
         ""},
        {"a third finger is not followed", false,
         {{'p', 1, 100, 100, 0}, {'p', 2, 200, 100, 10}, {'p', 3, 400, 100, 20}, {'m', 3, 900, 100, 30},
          {'r', 3, 900, 100, 40}, {'r', 2, 200, 100, 50}, {'r', 1, 100, 100, 60}},
         ""},
        {"a second finger during a scroll pinches, the scroll ends with the last finger", false,
         {{'p', 1, 100, 100, 0}, {'m', 1, 100, 130, 20}, {'p', 2, 100, 300, 30}, {'m', 2, 100, 400, 40},
          {'r', 2, 100, 400, 50}, {'r', 1, 100, 130, 600}},
         "scroll-begin scroll-update pinch-begin pinch-update pinch-end scroll-end"},
        {"cancel ends the scroll and makes no tap", false,
         {{'p', 1, 10, 10, 0}, {'m', 1, 10, 40, 20}, {'c', 1, 10, 40, 30}, {'r', 1, 10, 40, 40}},
         "scroll-begin scroll-update scroll-end"},
        {"points of unknown fingers are ignored", false, {{'m', 5, 10, 40, 0}, {'r', 5, 10, 40, 10}}, ""},
    };
    for (const Case& c : cases) {
        // The row's description goes into the failure message, since the strings alone would not
        // tell which stroke failed.
        EXPECT_EQ(Names(Recognise(c.double_tap, c.steps)), c.gestures) << c.what;
    }
}

TEST(GestureRecognizerTest, GesturesCarryTheirMovement)
{
    std::vector<TouchGesture> out = Recognise(false, {{'p', 1, 10, 10, 0},
                                                      {'m', 1, 10, 30, 10},
                                                      {'m', 1, 16, 45, 20},
                                                      {'r', 1, 16, 45, 25}});
    // The names are checked first and fatally, because the lines below index into the list and
    // would read past its end if a gesture were missing.
    ASSERT_EQ(Names(out), "scroll-begin scroll-update scroll-update fling scroll-end");
    // The first update carries the slop the recogniser waited through.
    EXPECT_FLOAT_EQ(out[1].delta_y, 20);
    EXPECT_FLOAT_EQ(out[2].delta_x, 6);
    EXPECT_FLOAT_EQ(out[2].delta_y, 15);
    // The speed comes from the last move, 6 px across and 15 px down in 10 ms, which is 600 and
    // 1500 px/s. The release 5 ms later at the same spot must not bring it down.
    EXPECT_FLOAT_EQ(out[3].velocity_x, 600);
    EXPECT_FLOAT_EQ(out[3].velocity_y, 1500);

    out = Recognise(false, {{'p', 1, 100, 100, 0}, {'p', 2, 200, 100, 10}, {'m', 2, 300, 100, 30}, {'m', 1, 0, 100, 40}});
    ASSERT_EQ(Names(out), "pinch-begin pinch-update pinch-update");
    EXPECT_FLOAT_EQ(out[1].scale, 2);    // 100 to 200 apart
    // Each scale is relative to the update before it, not to the start of the pinch: the fingers
    // end three times as far apart as they began, and 2 * 1.5 gives that 3. A user of these
    // gestures has to multiply them up.
    EXPECT_FLOAT_EQ(out[2].scale, 1.5);  // 200 to 300
    // The middle between the fingers, now at x 0 and 300.
    EXPECT_FLOAT_EQ(out[2].x, 150);

    out = Recognise(true, {{'p', 1, 10, 10, 0}, {'r', 1, 10, 10, 50}, {'p', 1, 40, 60, 120}, {'r', 1, 40, 60, 170}});
    ASSERT_EQ(Names(out), "double-tap");
    // The second tap landed 30 px across and 50 px down from the first, about 58 px away, and
    // still pairs with it; the 290 px in the stroke table did not. The gesture carries the place
    // of the second tap.
    EXPECT_FLOAT_EQ(out[0].x, 40);
    EXPECT_FLOAT_EQ(out[0].y, 60);
}

TEST(GestureRecognizerTest, NextTimerNamesTheDueWork)
{
    // Built without a callback, and it still has to get through the moment the waiting tap falls
    // due below. Double taps are on, since otherwise the release would leave nothing to wait for.
    GestureRecognizer recognizer(true, nullptr);
    // Zero stands for no timer wanted, both before the first touch and after the last work is
    // done.
    EXPECT_EQ(recognizer.NextTimer(), 0);
    TouchPoint point;
    // Only the time is set, so the point's default type must count as a press for the long-press
    // deadline to appear.
    point.time_ms = 1000;
    recognizer.OnTouch(point);
    EXPECT_EQ(recognizer.NextTimer(), 1000 + GestureRecognizer::kLongPressMs);
    point.type = TouchPoint::RELEASED;
    point.time_ms = 1100;
    recognizer.OnTouch(point);
    // Lifting the finger replaces the long-press deadline with the double-tap one, counted from
    // the release at 1100 and not from the press at 1000.
    EXPECT_EQ(recognizer.NextTimer(), 1100 + GestureRecognizer::kDoubleTapMs);
    recognizer.OnTimer(1100 + GestureRecognizer::kDoubleTapMs);
    EXPECT_EQ(recognizer.NextTimer(), 0);
}

struct Touch {
    int at_ms;
    cef_touch_event_type_t type;
    int id;
    float y;
};

void Feed(const std::vector<Touch>& touches, ScrollGestureSource* source)
{
    for (const Touch& t : touches) {
        CefTouchEvent e;
        e.id = t.id;
        e.x = 100;
        e.y = t.y;
        e.type = t.type;
        // The extra 123 ns reveal which clock the source passes on. At 16 ms the list is stamped
        // 16000123; a time rebuilt from the recogniser's milliseconds would be 16000000 and lose
        // the remainder that the callback checks.
        source->OnTouchEvents({e}, int64_t {t.at_ms} * 1000000 + 123);
    }
}

const char* Name(Gesture gesture)
{
    // Indexed by the enum's value, so the order here must match that of Gesture.
    static const char* names[] = {"begin", "update", "end", "fling", "cancel"};
    return names[static_cast<int>(gesture)];
}

TEST(ScrollGestureSourceTest, TheRouterHearsScrollsAndFlingsWithTheirTouchTimes)
{
    const auto P = CEF_TET_PRESSED, M = CEF_TET_MOVED, R = CEF_TET_RELEASED, C = CEF_TET_CANCELLED;
    struct Case {
        const char* name;
        std::vector<Touch> touches;
        const char* gestures;  // "ms:gesture" each
    };
    // The source does not pass the recogniser's stream straight through. On its own the recogniser
    // follows a fling with scroll-end at once; here the scroll stays open after the fling, and the
    // end comes with the next press, after the cancel. Taps, long presses and pinches leave the
    // log empty.
    const Case cases[] = {
        {"a tap and a long press: nothing", {{0, P, 1, 500}, {50, R, 1, 500}, {100, P, 1, 500}, {700, R, 1, 500}}, ""},
        {"a slow drag", {{0, P, 1, 500}, {100, M, 1, 490}, {200, M, 1, 487}, {900, R, 1, 487}},
         "100:begin 100:update 200:update 900:end "},
        {"a fling keeps its scroll open", {{0, P, 1, 500}, {16, M, 1, 480}, {32, M, 1, 440}, {48, R, 1, 400}},
         "16:begin 16:update 32:update 48:fling "},
        {"a press cancels the fling and ends its scroll",
         {{0, P, 1, 500}, {16, M, 1, 450}, {32, R, 1, 400}, {300, P, 1, 400}, {320, R, 1, 400}},
         "16:begin 16:update 32:fling 300:cancel 300:end "},
        {"a pinch: nothing", {{0, P, 1, 500}, {10, P, 2, 300}, {20, M, 2, 200}, {30, M, 1, 520}, {40, R, 2, 200},
                              {600, R, 1, 520}},
         ""},
        {"a cancelled touch ends the scroll", {{0, P, 1, 500}, {16, M, 1, 450}, {32, C, 1, 450}},
         "16:begin 16:update 32:end "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log;
        ScrollGestureSource source([&log](Gesture g, int64_t now) {
            EXPECT_EQ(now % 1000000, 123);  // the list's own clock, not the millisecond the recogniser keeps
            log += std::to_string(now / 1000000) + ":" + Name(g) + " ";
        });
        Feed(c.touches, &source);
        EXPECT_EQ(log, c.gestures);
    }
}

TEST(ScrollGestureSourceTest, AFlingsEndEndsItsScrollOnce)
{
    std::vector<Gesture> seen;
    ScrollGestureSource source([&seen](Gesture g, int64_t) { seen.push_back(g); });
    Feed({{0, CEF_TET_PRESSED, 1, 500}, {16, CEF_TET_MOVED, 1, 400}, {32, CEF_TET_RELEASED, 1, 300}}, &source);
    EXPECT_TRUE(source.flinging());
    // Upwards, as the finger went: 100 px in the last 16 ms.
    EXPECT_EQ(source.fling_velocity_x(), 0);
    // That is about -6250 px/s, so the bound is loose and mainly pins the sign. It follows the
    // finger here, whereas GestureDetector's fling_velocity_y is positive for the same stroke.
    EXPECT_LT(source.fling_velocity_y(), -1000);
    source.OnFlingEnd(500000000);
    // The first call closed the scroll that the fling had kept open, so this one finds nothing to
    // end and must stay silent.
    source.OnFlingEnd(600000000);
    Feed({{700, CEF_TET_PRESSED, 1, 300}}, &source);  // no fling left to cancel
    EXPECT_EQ(seen, (std::vector<Gesture> {Gesture::kScrollBegin, Gesture::kScrollUpdate, Gesture::kFlingStart,
                                           Gesture::kScrollEnd}));
    EXPECT_FALSE(source.flinging());
    // The speed is cleared along with the fling, so a value left from the last one cannot be taken
    // for a running fling.
    EXPECT_EQ(source.fling_velocity_y(), 0);
}

}  // namespace
