#include "kit/touch_selection_model.h"

#include <algorithm>
#include <cmath>

namespace cef_kit {

CefRect SelectionBounds::Rect() const
{
    if (kind == kNone) return CefRect();
    if (kind == kInsertion) return CefRect(start.x, start.y - start_height, 0, start_height);
    int left = std::min(start.x, end.x), right = std::max(start.x, end.x);
    int top = std::min(start.y - start_height, end.y - end_height), bottom = std::max(start.y, end.y);
    return CefRect(left, top, right - left, bottom - top);
}

bool TouchSelectionModel::HitsHandle(float x, float y) const
{
    auto near = [&](const CefPoint& p) {
        // The handle hangs below the edge's bottom point.
        return std::fabs(x - p.x) <= kHandleReach && y >= p.y - kHandleReach && y <= p.y + 2 * kHandleReach;
    };
    switch (shown_.kind) {
        case SelectionBounds::kSelection: return near(shown_.start) || near(shown_.end);
        case SelectionBounds::kInsertion: return near(shown_.start);
        case SelectionBounds::kNone: break;
    }
    return false;
}

void TouchSelectionModel::EndDrag(bool released_still)
{
    if (!dragging_) return;
    dragging_ = false;
    bool insertion = shown_.kind == SelectionBounds::kInsertion;
    Emit(insertion ? kInsertionHandleDragStopped : kSelectionHandleDragStopped);
    if (insertion && released_still) Emit(kInsertionHandleTapped);
}

void TouchSelectionModel::OnTouchEvents(const std::vector<CefTouchEvent>& events, int64_t now_nanos)
{
    for (const CefTouchEvent& e : events) {
        switch (e.type) {
            case CEF_TET_PRESSED:
                touched_ = true;
                // One finger drags a handle; a second one leaves the drag alone.
                if (touch_id_ >= 0 || !HitsHandle(e.x, e.y)) break;
                touch_id_ = e.id;
                press_x_ = e.x;
                press_y_ = e.y;
                press_nanos_ = now_nanos;
                moved_ = false;
                dragging_ = true;
                Emit(shown_.kind == SelectionBounds::kInsertion ? kInsertionHandleDragStarted
                                                                 : kSelectionHandleDragStarted);
                break;
            case CEF_TET_MOVED:
                if (e.id == touch_id_ && std::hypot(e.x - press_x_, e.y - press_y_) > kTapSlop) moved_ = true;
                break;
            case CEF_TET_RELEASED:
            case CEF_TET_CANCELLED:
                if (e.id != touch_id_) break;
                touch_id_ = -1;
                EndDrag(e.type == CEF_TET_RELEASED && !moved_ && now_nanos - press_nanos_ <= kTapNanos);
                break;
        }
    }
}

void TouchSelectionModel::OnSelectionBounds(const SelectionBounds& bounds)
{
    SelectionBounds::Kind was = shown_.kind;
    if (bounds.kind == SelectionBounds::kNone || (was == SelectionBounds::kNone && !touched_)) {
        if (was == SelectionBounds::kNone) {
            shown_.input_type = bounds.input_type;
            shown_.selected = bounds.selected;
            shown_.field_text = bounds.field_text;
            return;
        }
        // A drag ends with the handle it held.
        EndDrag(false);
        touch_id_ = -1;
        Emit(was == SelectionBounds::kSelection ? kSelectionHandlesCleared : kInsertionHandleCleared);
        shown_ = bounds;
        return;
    }
    if (was != SelectionBounds::kNone && was != bounds.kind) {
        EndDrag(false);
        touch_id_ = -1;
        Emit(was == SelectionBounds::kSelection ? kSelectionHandlesCleared : kInsertionHandleCleared);
        was = SelectionBounds::kNone;
    }
    bool moved = !shown_.SameHandles(bounds);
    shown_ = bounds;
    if (was == SelectionBounds::kNone) {
        Emit(bounds.kind == SelectionBounds::kSelection ? kSelectionHandlesShown : kInsertionHandleShown);
    } else if (moved) {
        Emit(bounds.kind == SelectionBounds::kSelection ? kSelectionHandlesMoved : kInsertionHandleMoved);
    }
}

}  // namespace cef_kit
