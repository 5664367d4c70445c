/*
 * Turns the touches of one primary finger into scroll and fling gestures. OnTouchEvents follows
 * that finger and keeps its recent samples, from which Fast works out the speed at release. A fast
 * release turns the scroll into a fling, and the kScrollEnd is then held back until OnFlingEnd or
 * the next press.
 */
#include "kit/gesture_detector.h"

#include <cmath>

namespace cef_kit {

void GestureDetector::OnTouchEvents(const std::vector<CefTouchEvent>& events, int64_t now_nanos)
{
    for (const CefTouchEvent& e : events) {
        switch (e.type) {
            case CEF_TET_PRESSED:
                if (primary_ != -1) break;  // a second finger leaves the scroll to the first
                // A finger landing during a fling stops it: the kScrollEnd withheld at release
                // goes out here, before the new touch can begin a scroll.
                if (flinging_) {
                    flinging_ = false;
                    Emit(Gesture::kFlingCancel, now_nanos);
                    Emit(Gesture::kScrollEnd, now_nanos);
                }
                primary_ = e.id;
                down_x_ = e.x;
                down_y_ = e.y;
                samples_.clear();
                samples_.push_back({e.x, e.y, now_nanos});
                break;
            case CEF_TET_MOVED:
                if (e.id != primary_) break;
                samples_.push_back({e.x, e.y, now_nanos});
                // Old samples drop out so the speed reflects the latest moves, but the last two
                // stay, as Fast needs two points.
                while (samples_.size() > 2 && now_nanos - samples_.front().at > kVelocityWindowNanos)
                    samples_.pop_front();
                if (!scrolling_) {
                    // Measured from the press point, not from the previous move, so a slow drag in
                    // tiny moves still gets past the slop.
                    if (std::hypot(e.x - down_x_, e.y - down_y_) <= kTouchSlop) break;
                    scrolling_ = true;
                    Emit(Gesture::kScrollBegin, now_nanos);
                }
                Emit(Gesture::kScrollUpdate, now_nanos);
                break;
            case CEF_TET_RELEASED:
                if (e.id != primary_) break;
                primary_ = -1;
                if (!scrolling_) break;
                scrolling_ = false;
                if (Fast(now_nanos)) {
                    // The scroll goes on in the fling; it ends with the fling.
                    flinging_ = true;
                    Emit(Gesture::kFlingStart, now_nanos);
                } else {
                    Emit(Gesture::kScrollEnd, now_nanos);
                }
                break;
            case CEF_TET_CANCELLED:
                primary_ = -1;
                if (scrolling_) {
                    scrolling_ = false;
                    Emit(Gesture::kScrollEnd, now_nanos);
                }
                break;
        }
    }
}

void GestureDetector::OnFlingEnd(int64_t now_nanos)
{
    // A press may already have ended the fling; without this test kScrollEnd would go out twice.
    if (!flinging_) return;
    flinging_ = false;
    Emit(Gesture::kScrollEnd, now_nanos);
}

bool GestureDetector::Fast(int64_t now)
{
    // Speed over the recent moves; a touch held still before it lifts is slow.
    if (samples_.size() < 2 || now - samples_.back().at > kVelocityWindowNanos) return false;
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    double seconds = static_cast<double>(last.at - first.at) / 1e9;
    // Events of one OnTouchEvents call share a timestamp, so the samples may span no time at all.
    if (seconds <= 0) return false;
    // First minus last, so the velocity points against the finger: y going from 500 to 400 in 0.05
    // s gives vy = 2000.
    double vx = (first.x - last.x) / seconds, vy = (first.y - last.y) / seconds;
    if (std::hypot(vx, vy) < kMinFlingVelocity) return false;
    fling_vx_ = vx;
    fling_vy_ = vy;
    return true;
}

}  // namespace cef_kit
