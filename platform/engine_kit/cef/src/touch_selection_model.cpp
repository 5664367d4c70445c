/*
 * Turns raw touches and selection updates into handle events and drag callbacks. OnSelectionBounds
 * keeps shown_, the bounds on display, and announces handles being shown, moved or cleared;
 * OnTouchEvents tests presses against shown_ and lets one finger, touch_id_, drag a handle. The
 * two meet in EndDrag, which runs when the finger lifts or when the handles vanish or change kind.
 * It reads shown_.kind, so it has to run before shown_ is replaced.
 */
#include "kit/touch_selection_model.h"

#include <algorithm>
#include <cmath>

namespace cef_kit {

// An edge point is the bottom of its line, so the top is y minus the height. Edges (50, 40) and
// (120, 80), both 20 high, give left 50, top 20, width 70, height 60.
CefRect SelectionBounds::Rect() const
{
    if (kind == kNone) return CefRect();
    if (kind == kInsertion) return CefRect(start.x, start.y - start_height, 0, start_height);
    int left = std::min(start.x, end.x), right = std::max(start.x, end.x);
    int top = std::min(start.y - start_height, end.y - end_height), bottom = std::max(start.y, end.y);
    return CefRect(left, top, right - left, bottom - top);
}

int TouchSelectionModel::HandleAt(float x, float y) const
{
    // The handle hangs below the edge's bottom point; the nearer of two wins.
    auto distance = [&](const CefPoint& p) {
        // The touch area reaches further down than up, as the handle hangs below; -1 marks a miss,
        // since a real distance is never negative.
        bool near = std::fabs(x - p.x) <= kHandleReach && y >= p.y - kHandleReach && y <= p.y + 2 * kHandleReach;
        return near ? std::hypot(x - p.x, y - p.y) : -1.0f;
    };
    switch (shown_.kind) {
        case SelectionBounds::kSelection: {
            float start = distance(shown_.start), end = distance(shown_.end);
            if (start < 0 && end < 0) return -1;
            if (start < 0) return kEndHandle;
            if (end < 0) return kStartHandle;
            // A tie goes to the start handle.
            return end < start ? kEndHandle : kStartHandle;
        }
        case SelectionBounds::kInsertion: return distance(shown_.start) < 0 ? -1 : kInsertionHandle;
        case SelectionBounds::kNone: break;
    }
    return -1;
}

void TouchSelectionModel::EndDrag(bool released_still)
{
    if (!dragging_) return;
    // Cleared before the callbacks, so a nested EndDrag finds nothing to end.
    dragging_ = false;
    if (drag_sink_) drag_sink_(kDragEnd, drag_handle_, press_x_ + drag_dx_, press_y_ + drag_dy_);
    bool insertion = shown_.kind == SelectionBounds::kInsertion;
    Emit(insertion ? kInsertionHandleDragStopped : kSelectionHandleDragStopped);
    if (insertion && released_still) Emit(kInsertionHandleTapped);
}

std::vector<bool> TouchSelectionModel::OnTouchEvents(const std::vector<CefTouchEvent>& events, int64_t now_nanos)
{
    std::vector<bool> taken(events.size(), false);
    for (size_t i = 0; i < events.size(); ++i) {
        const CefTouchEvent& e = events[i];
        switch (e.type) {
            case CEF_TET_PRESSED: {
                // Set by a press anywhere, not just on a handle; until then OnSelectionBounds
                // shows no handles.
                touched_ = true;
                // One finger drags a handle; a second one leaves the drag alone.
                int handle = touch_id_ >= 0 ? -1 : HandleAt(e.x, e.y);
                if (handle < 0) break;
                drag_handle_ = static_cast<Handle>(handle);
                const CefPoint& point = drag_handle_ == kEndHandle ? shown_.end : shown_.start;
                drag_height_ = static_cast<float>(drag_handle_ == kEndHandle ? shown_.end_height : shown_.start_height);
                // The offset from finger to edge keeps the handle from jumping to the finger. With
                // the edge at (100, 200), 20 high, and a press at (104, 212), the offsets are -4
                // and -12; a move to (124, 212) reports (120, 190), the middle of the line.
                drag_dx_ = point.x - e.x;
                drag_dy_ = point.y - e.y;
                touch_id_ = e.id;
                press_x_ = e.x;
                press_y_ = e.y;
                press_nanos_ = now_nanos;
                moved_ = false;
                dragging_ = true;
                taken[i] = true;
                Emit(shown_.kind == SelectionBounds::kInsertion ? kInsertionHandleDragStarted
                                                                 : kSelectionHandleDragStarted);
                // dragging_ is tested again because the drag may have ended during Emit.
                if (drag_sink_ && dragging_) drag_sink_(kDragBegin, drag_handle_, point.x, point.y - drag_height_ / 2);
                break;
            }
            case CEF_TET_MOVED:
                if (e.id != touch_id_) break;
                taken[i] = true;
                // Once set, this stays set for the touch, so coming back to the press point does
                // not make it a tap.
                if (std::hypot(e.x - press_x_, e.y - press_y_) > kTapSlop) moved_ = true;
                if (dragging_ && moved_ && drag_sink_) {
                    drag_sink_(kDragMove, drag_handle_, e.x + drag_dx_, e.y + drag_dy_ - drag_height_ / 2);
                }
                break;
            case CEF_TET_RELEASED:
            case CEF_TET_CANCELLED:
                if (e.id != touch_id_) break;
                taken[i] = true;
                touch_id_ = -1;
                // A tap needs a real release, no move past the slop and a short enough press; a
                // cancelled touch never counts.
                EndDrag(e.type == CEF_TET_RELEASED && !moved_ && now_nanos - press_nanos_ <= kTapNanos);
                break;
        }
    }
    return taken;
}

void TouchSelectionModel::OnSelectionBounds(const SelectionBounds& bounds)
{
    SelectionBounds::Kind was = shown_.kind;
    if (bounds.kind == SelectionBounds::kNone || (was == SelectionBounds::kNone && !touched_)) {
        // Nothing is on display and nothing will be, so only the fields that are not about handles
        // are stored, and no event goes out.
        if (was == SelectionBounds::kNone) {
            shown_.input_type = bounds.input_type;
            shown_.selected = bounds.selected;
            shown_.field_text = bounds.field_text;
            return;
        }
        // A drag ends with the handle it held; the finger stays the kit's
        // until it lifts.
        EndDrag(false);
        Emit(was == SelectionBounds::kSelection ? kSelectionHandlesCleared : kInsertionHandleCleared);
        shown_ = bounds;
        return;
    }
    if (was != SelectionBounds::kNone && was != bounds.kind) {
        EndDrag(false);
        Emit(was == SelectionBounds::kSelection ? kSelectionHandlesCleared : kInsertionHandleCleared);
        // A change of kind is a clear followed by a show, so the code below must treat the new
        // handles as appearing afresh.
        was = SelectionBounds::kNone;
    }
    // Compared before shown_ is overwritten; new bounds with the same handles are stored without
    // an event.
    bool moved = !shown_.SameHandles(bounds);
    shown_ = bounds;
    if (was == SelectionBounds::kNone) {
        Emit(bounds.kind == SelectionBounds::kSelection ? kSelectionHandlesShown : kInsertionHandleShown);
    } else if (moved) {
        Emit(bounds.kind == SelectionBounds::kSelection ? kSelectionHandlesMoved : kInsertionHandleMoved);
    }
}

}  // namespace cef_kit
