#include "kit/scroll_gesture_source.h"

namespace cef_kit {
namespace {

TouchPoint::Type PointType(cef_touch_event_type_t type)
{
    switch (type) {
        case CEF_TET_PRESSED: return TouchPoint::PRESSED;
        case CEF_TET_MOVED: return TouchPoint::MOVED;
        case CEF_TET_RELEASED: return TouchPoint::RELEASED;
        case CEF_TET_CANCELLED: break;
    }
    return TouchPoint::CANCELLED;
}

}  // namespace

// Taps do not matter here, so double taps stay off and nothing waits on a timer.
ScrollGestureSource::ScrollGestureSource(Observer observer)
    : observer_(std::move(observer)), recognizer_(false, [this](const TouchGesture& gesture) { OnGesture(gesture); })
{
}

void ScrollGestureSource::OnTouchEvents(const std::vector<CefTouchEvent>& events, int64_t now_nanos)
{
    now_nanos_ = now_nanos;
    for (const CefTouchEvent& event : events) {
        // A fling starts only when the last finger lifts, so any press stops it.
        if (event.type == CEF_TET_PRESSED && flinging_) {
            flinging_ = false;
            Emit(Gesture::kFlingCancel, now_nanos);
            Emit(Gesture::kScrollEnd, now_nanos);
        }
        TouchPoint point;
        point.type = PointType(event.type);
        point.id = event.id;
        point.x = event.x;
        point.y = event.y;
        point.time_ms = now_nanos / 1000000;
        recognizer_.OnTouch(point);
    }
}

void ScrollGestureSource::OnFlingEnd(int64_t now_nanos)
{
    if (!flinging_) return;
    flinging_ = false;
    Emit(Gesture::kScrollEnd, now_nanos);
}

void ScrollGestureSource::OnGesture(const TouchGesture& gesture)
{
    switch (gesture.type) {
        case TouchGesture::SCROLL_BEGIN: Emit(Gesture::kScrollBegin, now_nanos_); break;
        case TouchGesture::SCROLL_UPDATE: Emit(Gesture::kScrollUpdate, now_nanos_); break;
        case TouchGesture::FLING_START:
            flinging_ = true;
            fling_vx_ = gesture.velocity_x;
            fling_vy_ = gesture.velocity_y;
            Emit(Gesture::kFlingStart, now_nanos_);
            break;
        case TouchGesture::SCROLL_END:
            // A flung scroll goes on in its fling and ends with it.
            if (!flinging_) Emit(Gesture::kScrollEnd, now_nanos_);
            break;
        default: break;
    }
}

}  // namespace cef_kit
