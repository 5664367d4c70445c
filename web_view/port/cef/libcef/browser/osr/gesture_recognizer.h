// Turns the host's touch points into the gestures the off-screen view
// filters: tap, double tap (only when enabled), long press, scroll begin /
// update / end, fling and pinch. Pure state machine; times come with the
// points and with OnTimer, so the caller's loop decides when timers fire.
// UI thread.
#ifndef MIVO_PORT_OSR_GESTURE_RECOGNIZER_H
#define MIVO_PORT_OSR_GESTURE_RECOGNIZER_H

#include <cstdint>
#include <functional>
#include <map>

#include "port/cef/libcef/browser/osr/osr_gesture.h"

namespace MIVO {
namespace Pexa {

struct OsrTouchPoint {
    enum Type { PRESSED, MOVED, RELEASED, CANCELLED };
    Type type = PRESSED;
    int id = 0;
    float x = 0;
    float y = 0;
    int64_t time_ms = 0;
};

class OsrGestureRecognizer {
public:
    // Movement within this many pixels of the press is still a tap.
    static constexpr float kTouchSlop = 8;
    static constexpr int64_t kLongPressMs = 500;
    // A second tap this soon and this near the first makes a double tap.
    static constexpr int64_t kDoubleTapMs = 300;
    static constexpr float kDoubleTapSlop = 100;
    // Release speed (pixels a second) from which a scroll ends in a fling.
    static constexpr float kMinFlingVelocity = 50;

    OsrGestureRecognizer(bool double_tap_enabled, std::function<void(const OsrGesture&)> sink);
    OsrGestureRecognizer(const OsrGestureRecognizer&) = delete;
    OsrGestureRecognizer& operator=(const OsrGestureRecognizer&) = delete;

    // A point the host reports; points of unknown ids that move or lift
    // are ignored.
    void OnTouch(const OsrTouchPoint& point);
    // The time now: fires a due long press, and with double taps on, the
    // tap of a first touch that no second one followed.
    void OnTimer(int64_t now_ms);
    // When OnTimer next has work (0: none).
    int64_t NextTimer() const;

private:
    struct Pointer {
        float x, y;
    };
    void Emit(OsrGesture::Type type, float x, float y);
    void BeginPinchIfSpread();
    float Span() const;
    void Center(float& x, float& y) const;
    void EndAll();

    bool double_tap_enabled_;
    std::function<void(const OsrGesture&)> sink_;
    std::map<int, Pointer> pointers_;
    // The single-finger stroke.
    float down_x_ = 0, down_y_ = 0;
    int64_t down_ms_ = 0;
    bool tap_possible_ = false;
    bool long_pressed_ = false;
    bool scrolling_ = false;
    float last_x_ = 0, last_y_ = 0;
    int64_t last_ms_ = 0;
    float velocity_x_ = 0, velocity_y_ = 0;
    // Double taps: the first tap waiting for a second, and whether this
    // stroke is that second one.
    bool tap_pending_ = false;
    float pending_x_ = 0, pending_y_ = 0;
    int64_t pending_ms_ = 0;
    bool second_tap_ = false;
    // Two fingers.
    bool pinching_ = false;
    float pinch_span_ = 0;
    float start_span_ = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif
