// The scroll and fling gestures of the touches that reach a page, for the
// input router: the gesture recogniser's scrolls and flings, with a flung
// scroll kept open until its fling ends (the browser flings it and says
// nothing of the end); the next press cancels a running fling and ends its
// scroll. Taps, long presses and pinches are not reported.
#ifndef CEF_KIT_SCROLL_GESTURE_SOURCE_H
#define CEF_KIT_SCROLL_GESTURE_SOURCE_H

#include <cstdint>
#include <functional>
#include <vector>

#include "include/cef_types.h"
#include "kit/gesture_recognizer.h"

namespace cef_kit {

enum class Gesture { kScrollBegin, kScrollUpdate, kScrollEnd, kFlingStart, kFlingCancel };

class ScrollGestureSource {
public:
    using Observer = std::function<void(Gesture gesture, int64_t now_nanos)>;
    explicit ScrollGestureSource(Observer observer);
    ScrollGestureSource(const ScrollGestureSource&) = delete;
    ScrollGestureSource& operator=(const ScrollGestureSource&) = delete;

    // One touch list as the host sends it; now_nanos the monotonic clock,
    // which each gesture the list makes carries.
    void OnTouchEvents(const std::vector<CefTouchEvent>& events, int64_t now_nanos);
    // The fling's curve ran out: its scroll ends (once).
    void OnFlingEnd(int64_t now_nanos);
    bool flinging() const { return flinging_; }
    // The running fling's release speed (pixels a second, in the finger's
    // direction); 0 while none runs.
    float fling_velocity_x() const { return flinging_ ? fling_vx_ : 0; }
    float fling_velocity_y() const { return flinging_ ? fling_vy_ : 0; }

private:
    void OnGesture(const TouchGesture& gesture);
    void Emit(Gesture gesture, int64_t now) { if (observer_) observer_(gesture, now); }

    Observer observer_;
    GestureRecognizer recognizer_;
    int64_t now_nanos_ = 0;  // the time of the list being read
    bool flinging_ = false;
    float fling_vx_ = 0, fling_vy_ = 0;
};

}  // namespace cef_kit

#endif
