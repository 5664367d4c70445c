// The page's touch-selection controller: from the selection the render shim
// reports and the touches that reach the page, the handles' events in the
// framework's numbering. UI thread.
#ifndef CEF_KIT_TOUCH_SELECTION_MODEL_H_
#define CEF_KIT_TOUCH_SELECTION_MODEL_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "include/cef_types.h"

namespace cef_kit {

// The selection as the shim last saw it, page pixels. A handle is the
// bottom point of its edge (x, y) and the edge's height.
struct SelectionBounds {
    enum Kind { kNone, kSelection, kInsertion };
    Kind kind = kNone;
    CefPoint start, end;  // an insertion uses start only
    int start_height = 0, end_height = 0;
    // The focused field: its text input type (0 outside an editable, 2
    // password, 14 text area, 15 content-editable), the selected text and
    // the whole text of the field.
    int input_type = 0;
    std::u16string selected, field_text;

    bool SameHandles(const SelectionBounds& other) const
    {
        return kind == other.kind && start.x == other.start.x && start.y == other.start.y &&
               end.x == other.end.x && end.y == other.end.y && start_height == other.start_height && end_height == other.end_height;
    }
    // The rectangle the handles span, from the top of the edges.
    CefRect Rect() const;
};

class TouchSelectionModel {
public:
    enum Event {
        kSelectionHandlesShown = 0,
        kSelectionHandlesMoved = 1,
        kSelectionHandlesCleared = 2,
        kSelectionHandleDragStarted = 3,
        kSelectionHandleDragStopped = 4,
        kInsertionHandleShown = 5,
        kInsertionHandleMoved = 6,
        kInsertionHandleTapped = 7,
        kInsertionHandleCleared = 8,
        kInsertionHandleDragStarted = 9,
        kInsertionHandleDragStopped = 10,
    };
    // A press this close to a handle's bottom point (or in the handle's
    // body below it) takes the handle.
    static constexpr int kHandleReach = 24;
    // A handle released within this slop and time was tapped.
    static constexpr float kTapSlop = 8;
    static constexpr int64_t kTapNanos = 300 * 1000 * 1000;

    using Sink = std::function<void(int event, const SelectionBounds& bounds)>;
    explicit TouchSelectionModel(Sink sink) : sink_(std::move(sink)) {}

    // The handle a drag holds: the caret's, the selection's start or end.
    enum Handle { kInsertionHandle = 0, kStartHandle = 1, kEndHandle = 2 };
    enum DragPhase { kDragBegin, kDragMove, kDragEnd };
    // Hears a handle drag: its begin and end at the handle's point, and
    // each move of the finger at the point the handle's edge now marks
    // (the middle of its line, page pixels): the selection should follow
    // it there, the other end staying put.
    using DragSink = std::function<void(DragPhase phase, Handle handle, float x, float y)>;
    void SetDragSink(DragSink sink) { drag_sink_ = std::move(sink); }

    // A touch list for the page, its time in nanoseconds. Returns, for each
    // event, whether a handle took it: a touch that grabbed a handle drags
    // it and is the kit's, not the page's, until it lifts.
    std::vector<bool> OnTouchEvents(const std::vector<CefTouchEvent>& events, int64_t now_nanos);
    // The shim's report. Handles show only for a selection or caret made
    // by touch: after a mouse click or a key (OnOtherInput) and before the
    // next touch, a new selection has none.
    void OnSelectionBounds(const SelectionBounds& bounds);
    void OnOtherInput() { touched_ = false; }

    const SelectionBounds& bounds() const { return shown_; }
    bool dragging() const { return dragging_; }

private:
    void Emit(int event) const
    {
        if (sink_) sink_(event, shown_);
    }
    // The handle under (x, y), or -1.
    int HandleAt(float x, float y) const;
    void EndDrag(bool released_still);

    Sink sink_;
    DragSink drag_sink_;
    Handle drag_handle_ = kInsertionHandle;
    // From the finger to the dragged handle's bottom point, at the press.
    float drag_dx_ = 0, drag_dy_ = 0;
    float drag_height_ = 0;
    SelectionBounds shown_;  // kind kNone while no handle shows
    bool touched_ = false;   // the last input was a touch
    bool dragging_ = false;
    int touch_id_ = -1;
    float press_x_ = 0, press_y_ = 0;
    bool moved_ = false;
    int64_t press_nanos_ = 0;
};

}  // namespace cef_kit

#endif
