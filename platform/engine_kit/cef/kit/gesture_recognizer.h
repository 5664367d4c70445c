// Turns touch points into gestures: tap, double tap (only when enabled),
// long press, scroll begin / update / end, fling and pinch. The one state
// machine behind both the off-screen view's gestures and the scroll boost
// of the touches that reach a page. Pure state machine; times come with the
// points and with OnTimer, so the caller's loop decides when timers fire.
// One thread.
#ifndef CEF_KIT_GESTURE_RECOGNIZER_H
#define CEF_KIT_GESTURE_RECOGNIZER_H

#include <cstdint>
#include <functional>
#include <map>

namespace cef_kit {

struct TouchPoint {
    enum Type { PRESSED, MOVED, RELEASED, CANCELLED };
    Type type = PRESSED;
    int id = 0;
    float x = 0;
    float y = 0;
    int64_t time_ms = 0;
};

struct TouchGesture {
    enum Type {
        SCROLL_BEGIN,
        SCROLL_UPDATE,
        SCROLL_END,
        FLING_START,
        PINCH_BEGIN,
        PINCH_UPDATE,
        PINCH_END,
        TAP,
        DOUBLE_TAP,
        LONG_PRESS,
        OTHER
    };
    Type type = OTHER;
    float x = 0;  // where: the touch, or the pinch's centre
    float y = 0;
    // Finger movement since the last update (pixels).
    float delta_x = 0;
    float delta_y = 0;
    // A fling's release speed (pixels a second), in the finger's direction.
    float velocity_x = 0;
    float velocity_y = 0;
    // A pinch update's scale against the previous update.
    float scale = 1;
};

class GestureRecognizer {
public:
    // Movement within this many pixels of the press is still a tap.
    static constexpr float kTouchSlop = 8;
    static constexpr int64_t kLongPressMs = 500;
    // A second tap this soon and this near the first makes a double tap.
    static constexpr int64_t kDoubleTapMs = 300;
    static constexpr float kDoubleTapSlop = 100;
    // Release speed (pixels a second) from which a scroll ends in a fling.
    static constexpr float kMinFlingVelocity = 50;
    // A release this long after the last move is a finger that stopped: no fling.
    static constexpr int64_t kFlingStaleMs = 100;

    GestureRecognizer(bool double_tap_enabled, std::function<void(const TouchGesture&)> sink);
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // A point the host reports; points of unknown ids that move or lift
    // are ignored.
    void OnTouch(const TouchPoint& point);
    // The time now: fires a due long press, and with double taps on, the
    // tap of a first touch that no second one followed.
    void OnTimer(int64_t now_ms);
    // When OnTimer next has work (0: none).
    int64_t NextTimer() const;

private:
    struct Pointer {
        float x, y;
    };
    void Emit(TouchGesture::Type type, float x, float y);
    void BeginPinchIfSpread();
    float Span() const;
    void Center(float& x, float& y) const;
    void EndAll();

    bool double_tap_enabled_;
    std::function<void(const TouchGesture&)> sink_;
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

}  // namespace cef_kit

#endif
