/*
 * Turns touch points into tap, double-tap, long-press, scroll, fling and pinch gestures and passes
 * them to the sink. OnTouch follows at most two pointers: one finger drives taps and scrolls, two
 * drive a pinch. Before it handles a point it runs OnTimer, which fires what depends on time
 * alone: the long press, and a tap held back in case a second one follows. NextTimer gives the
 * host the time of the next such deadline.
 */
#include "kit/gesture_recognizer.h"

#include <algorithm>
#include <cmath>

namespace cef_kit {
namespace {

float Distance(float x0, float y0, float x1, float y1) { return std::hypot(x1 - x0, y1 - y0); }

}  // namespace

GestureRecognizer::GestureRecognizer(bool double_tap_enabled, std::function<void(const TouchGesture&)> sink)
    : double_tap_enabled_(double_tap_enabled), sink_(std::move(sink))
{
}

void GestureRecognizer::Emit(TouchGesture::Type type, float x, float y)
{
    TouchGesture gesture;
    gesture.type = type;
    gesture.x = x;
    gesture.y = y;
    if (sink_) sink_(gesture);
}

float GestureRecognizer::Span() const
{
    if (pointers_.size() < 2) return 0;
    auto first = pointers_.begin();
    auto second = std::next(first);
    return Distance(first->second.x, first->second.y, second->second.x, second->second.y);
}

void GestureRecognizer::Center(float& x, float& y) const
{
    x = y = 0;
    // Averages the pointers there are: one gives its own position, and none leaves 0,0 without a
    // division by zero.
    int n = 0;
    for (auto it = pointers_.begin(); it != pointers_.end() && n < 2; ++it, ++n) {
        x += it->second.x;
        y += it->second.y;
    }
    if (n) {
        x /= n;
        y /= n;
    }
}

void GestureRecognizer::EndAll()
{
    // The ends go out before the flags are cleared, so the sink hears the close of whatever was
    // open. A tap still waiting for its second press is dropped without a TAP.
    if (pinching_) Emit(TouchGesture::PINCH_END, 0, 0);
    if (scrolling_) Emit(TouchGesture::SCROLL_END, last_x_, last_y_);
    pinching_ = scrolling_ = tap_possible_ = second_tap_ = tap_pending_ = long_pressed_ = false;
    pointers_.clear();
}

void GestureRecognizer::BeginPinchIfSpread()
{
    // The pinch begins once the span differs from the one at the second finger's landing by more
    // than the slop, in either direction.
    float span = Span();
    if (!pinching_ && std::fabs(span - start_span_) > kTouchSlop) {
        pinching_ = true;
        pinch_span_ = start_span_;
        float x, y;
        Center(x, y);
        Emit(TouchGesture::PINCH_BEGIN, x, y);
    }
    if (!pinching_ || pinch_span_ <= 0 || span <= 0) return;
    TouchGesture update;
    update.type = TouchGesture::PINCH_UPDATE;
    Center(update.x, update.y);
    // The scale is relative to the previous update, not to the start: spans of 100, 120 and 150
    // give 1.2 and then 1.25, whose product is the whole change of 1.5.
    update.scale = span / pinch_span_;
    pinch_span_ = span;
    if (sink_) sink_(update);
}

void GestureRecognizer::OnTouch(const TouchPoint& point)
{
    OnTimer(point.time_ms);  // a host that calls no timer still gets its long press before this point
    auto known = pointers_.find(point.id);
    switch (point.type) {
        case TouchPoint::PRESSED: {
            if (known != pointers_.end() || pointers_.size() >= 2) return;  // a third finger is not followed
            pointers_[point.id] = {point.x, point.y};
            if (pointers_.size() == 2) {
                // A second finger rules out a tap, and its landing sets the span the pinch is
                // measured from.
                tap_possible_ = second_tap_ = false;
                start_span_ = Span();
                return;
            }
            // The time runs from the first tap's release, the distance from where it went down. A
            // press too late or too far away makes no pair: the waiting tap goes out as a TAP
            // first, and this press may become a tap of its own.
            second_tap_ = tap_pending_ && point.time_ms - pending_ms_ < kDoubleTapMs &&
                          Distance(pending_x_, pending_y_, point.x, point.y) <= kDoubleTapSlop;
            if (tap_pending_ && !second_tap_) Emit(TouchGesture::TAP, pending_x_, pending_y_);
            tap_pending_ = false;
            down_x_ = last_x_ = point.x;
            down_y_ = last_y_ = point.y;
            down_ms_ = last_ms_ = point.time_ms;
            velocity_x_ = velocity_y_ = 0;
            tap_possible_ = true;
            long_pressed_ = scrolling_ = false;
            return;
        }
        case TouchPoint::MOVED: {
            if (known == pointers_.end()) return;
            known->second = {point.x, point.y};
            if (pointers_.size() >= 2) {
                BeginPinchIfSpread();
                return;
            }
            // Points with the same time keep the former velocity, as the time difference would be
            // zero. With one finger still inside the slop, last_x_ and last_ms_ stay at the press,
            // so the velocity is the average since then.
            if (point.time_ms > last_ms_) {
                float seconds = (point.time_ms - last_ms_) / 1000.0f;
                velocity_x_ = (point.x - last_x_) / seconds;
                velocity_y_ = (point.y - last_y_) / seconds;
            }
            TouchGesture update;
            update.type = TouchGesture::SCROLL_UPDATE;
            update.x = point.x;
            update.y = point.y;
            if (!scrolling_) {
                // A finger that has made a long press starts no scroll, however far it moves.
                if (long_pressed_ || Distance(down_x_, down_y_, point.x, point.y) <= kTouchSlop) return;
                scrolling_ = true;
                tap_possible_ = second_tap_ = false;
                Emit(TouchGesture::SCROLL_BEGIN, down_x_, down_y_);
                // The first update covers the whole way from the press, slop included, so the page
                // catches up with the finger.
                update.delta_x = point.x - down_x_;
                update.delta_y = point.y - down_y_;
            } else {
                update.delta_x = point.x - last_x_;
                update.delta_y = point.y - last_y_;
            }
            last_x_ = point.x;
            last_y_ = point.y;
            last_ms_ = point.time_ms;
            if (sink_) sink_(update);
            return;
        }
        case TouchPoint::RELEASED: {
            if (known == pointers_.end()) return;
            if (pointers_.size() >= 2) {
                // Only the pinch ends here. A scroll begun before the second finger came stays
                // open and goes on with the finger that is left.
                if (pinching_) Emit(TouchGesture::PINCH_END, 0, 0);
                pinching_ = false;
                pointers_.erase(known);
                // The finger left carries on from where it is, without a jump.
                last_x_ = pointers_.begin()->second.x;
                last_y_ = pointers_.begin()->second.y;
                last_ms_ = point.time_ms;
                velocity_x_ = velocity_y_ = 0;
                return;
            }
            pointers_.erase(known);
            if (scrolling_) {
                scrolling_ = false;
                // The velocity changes only with moves, so a finger that rests before it lifts
                // would still carry its old speed; the age of the last move rules that out.
                bool fresh = point.time_ms - last_ms_ <= kFlingStaleMs;
                if (fresh && std::hypot(velocity_x_, velocity_y_) >= kMinFlingVelocity) {
                    TouchGesture fling;
                    fling.type = TouchGesture::FLING_START;
                    fling.x = point.x;
                    fling.y = point.y;
                    fling.velocity_x = velocity_x_;
                    fling.velocity_y = velocity_y_;
                    if (sink_) sink_(fling);
                }
                // The fling's motion is the browser's; the host hears the touch scroll end here.
                Emit(TouchGesture::SCROLL_END, point.x, point.y);
                return;
            }
            if (!tap_possible_ || long_pressed_) return;
            tap_possible_ = false;
            // Taps are reported where the finger went down, not where it lifted.
            if (second_tap_) {
                second_tap_ = false;
                Emit(TouchGesture::DOUBLE_TAP, down_x_, down_y_);
            } else if (double_tap_enabled_) {
                // The TAP is held back until OnTimer finds the double-tap time over or the next
                // press settles it; with double tap off it goes out at once.
                tap_pending_ = true;
                pending_x_ = down_x_;
                pending_y_ = down_y_;
                pending_ms_ = point.time_ms;
            } else {
                Emit(TouchGesture::TAP, down_x_, down_y_);
            }
            return;
        }
        case TouchPoint::CANCELLED:
            EndAll();
            return;
    }
}

void GestureRecognizer::OnTimer(int64_t now_ms)
{
    // As OnTouch calls this before it handles the point, a late release gives a LONG_PRESS and
    // then no TAP.
    if (pointers_.size() == 1 && tap_possible_ && !long_pressed_ && !scrolling_ && now_ms - down_ms_ >= kLongPressMs) {
        long_pressed_ = true;
        tap_possible_ = second_tap_ = false;
        Emit(TouchGesture::LONG_PRESS, down_x_, down_y_);
    }
    if (tap_pending_ && now_ms - pending_ms_ >= kDoubleTapMs) {
        tap_pending_ = false;
        Emit(TouchGesture::TAP, pending_x_, pending_y_);
    }
}

int64_t GestureRecognizer::NextTimer() const
{
    // Stays 0 when nothing is waiting. The deadlines are the same sums OnTimer tests with >=, so a
    // call at exactly the returned time fires.
    int64_t next = 0;
    if (pointers_.size() == 1 && tap_possible_ && !long_pressed_ && !scrolling_) next = down_ms_ + kLongPressMs;
    if (tap_pending_) next = next ? std::min(next, pending_ms_ + kDoubleTapMs) : pending_ms_ + kDoubleTapMs;
    return next;
}

}  // namespace cef_kit
