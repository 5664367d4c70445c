// Scroll and fling gestures out of a touch stream, as the framework's
// gesture detector makes them for its input router: a primary touch that
// moves past the slop begins a scroll (and updates it), its release ends the
// scroll, or starts a fling when it leaves fast enough; the next press
// cancels a running fling and ends its scroll.
#ifndef CEF_KIT_GESTURE_DETECTOR_H
#define CEF_KIT_GESTURE_DETECTOR_H

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "include/cef_types.h"

namespace cef_kit {

enum class Gesture { kScrollBegin, kScrollUpdate, kScrollEnd, kFlingStart, kFlingCancel };

class GestureDetector {
public:
    // Movement in view pixels a touch makes before it scrolls.
    static constexpr float kTouchSlop = 8.0f;
    // Release speed in pixels per second from which a scroll flings.
    static constexpr float kMinFlingVelocity = 50.0f;
    // Only the moves this recent count for the release speed.
    static constexpr int64_t kVelocityWindowNanos = 100000000;

    using Observer = std::function<void(Gesture gesture, int64_t now_nanos)>;
    explicit GestureDetector(Observer observer) : observer_(std::move(observer)) {}

    // One touch list as the host sends it; now_nanos the monotonic clock.
    void OnTouchEvents(const std::vector<CefTouchEvent>& events, int64_t now_nanos);
    // The fling's curve ran out: its scroll ends.
    void OnFlingEnd(int64_t now_nanos);
    // The last fling's start velocity in pixels a second; positive scrolls
    // the content towards its end (the finger moved towards its start).
    double fling_velocity_x() const { return fling_vx_; }
    double fling_velocity_y() const { return fling_vy_; }
    bool scrolling() const { return scrolling_; }
    bool flinging() const { return flinging_; }

private:
    struct Sample {
        float x, y;
        int64_t at;
    };
    void Emit(Gesture g, int64_t now) { if (observer_) observer_(g, now); }
    bool Fast(int64_t now);

    Observer observer_;
    int primary_ = -1;  // the id of the touch that drives the scroll
    float down_x_ = 0, down_y_ = 0;
    bool scrolling_ = false;
    bool flinging_ = false;
    std::deque<Sample> samples_;
    double fling_vx_ = 0, fling_vy_ = 0;
};

}  // namespace cef_kit

#endif
