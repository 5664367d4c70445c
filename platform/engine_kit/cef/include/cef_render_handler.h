#ifndef CEF_INCLUDE_CEF_RENDER_HANDLER_H_
#define CEF_INCLUDE_CEF_RENDER_HANDLER_H_

#include <vector>

#include "include/cef_browser.h"
#include "include/cef_drag_data.h"

// UI thread. The kit asks for the view rectangle and screen information
// before sizing a page and delivers every frame through OnPaint.
class CefRenderHandler : public CefBaseRefCounted {
public:
    using RectList = std::vector<CefRect>;
    // The view in device-independent pixels.
    virtual void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) = 0;
    virtual bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info)
    {
        (void)browser, (void)screen_info;
        return false;
    }
    // BGRA pixels, width x height in device pixels, rows without padding.
    virtual void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirty_rects,
                         const void* buffer, int width, int height) = 0;
    virtual void OnScrollOffsetChanged(CefRefPtr<CefBrowser> browser, double x, double y)
    {
        (void)browser, (void)x, (void)y;
    }
    // The port's additions, from each frame's metadata.
    virtual void OnPageScaleChanged(CefRefPtr<CefBrowser> browser, float scale) { (void)browser, (void)scale; }
    virtual void OnContentSizeChanged(CefRefPtr<CefBrowser> browser, int height, int width)
    {
        (void)browser, (void)height, (void)width;
    }
    // Drag, text input, touch handles and the gesture stage: the port's
    // render events (the kit's page shim and gesture driver call them).
    virtual bool StartDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                               CefDragOperationsMask allowed_ops, int x, int y)
    {
        (void)browser, (void)drag_data, (void)allowed_ops, (void)x, (void)y;
        return false;
    }
    virtual void UpdateDragCursor(CefRefPtr<CefBrowser> browser, CefDragOperationsMask operation)
    {
        (void)browser, (void)operation;
    }
    virtual void OnImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser, const CefRange& selected_range,
                                              const RectList& character_bounds)
    {
        (void)browser, (void)selected_range, (void)character_bounds;
    }
    virtual void OnTextSelectionChanged(CefRefPtr<CefBrowser> browser, const CefString& selected_text,
                                        const CefRange& selected_range)
    {
        (void)browser, (void)selected_text, (void)selected_range;
    }
    // input_mode 1 is "none" (hide); input_type the text input's type.
    virtual void OnVirtualKeyboardRequested(CefRefPtr<CefBrowser> browser, int input_mode, int input_type,
                                            bool show_keyboard)
    {
        (void)browser, (void)input_mode, (void)input_type, (void)show_keyboard;
    }
    virtual void OnTouchSelectionChanged(const CefTouchHandleState& insert_handle,
                                         const CefTouchHandleState& start_handle,
                                         const CefTouchHandleState& end_handle, bool need_report)
    {
        (void)insert_handle, (void)start_handle, (void)end_handle, (void)need_report;
    }
    // The surrounding text of the focused editable and the selection in it.
    virtual void OnSelectionChanged(CefRefPtr<CefBrowser> browser, const CefString& text, const CefRange& range)
    {
        (void)browser, (void)text, (void)range;
    }
    virtual void OnCursorUpdate(CefRefPtr<CefBrowser> browser, const CefRect& rect) { (void)browser, (void)rect; }
    virtual void OnEditableChanged(CefRefPtr<CefBrowser> browser, bool editable) { (void)browser, (void)editable; }
    virtual void OnCompleteSwapWithNewSize() {}
    virtual void OnResizeUnchanged() {}
    virtual void OnOverscroll(CefRefPtr<CefBrowser> browser, float x, float y) { (void)browser, (void)x, (void)y; }
    virtual void OnOverscrollFlingVelocity(CefRefPtr<CefBrowser> browser, bool fling, float x, float y)
    {
        (void)browser, (void)fling, (void)x, (void)y;
    }
    virtual void OnFlingEnd(CefRefPtr<CefBrowser> browser) { (void)browser; }
    virtual void OnScrollStateChanged(CefRefPtr<CefBrowser> browser, bool scrolling)
    {
        (void)browser, (void)scrolling;
    }
    // True when the host consumed the scroll.
    virtual bool FilterScrollEvent(CefRefPtr<CefBrowser> browser, float x, float y, float velocity_x,
                                   float velocity_y)
    {
        (void)browser, (void)x, (void)y, (void)velocity_x, (void)velocity_y;
        return false;
    }
    virtual void GetTouchHandleSize(CefRefPtr<CefBrowser> browser, int orientation, CefSize& size)
    {
        (void)browser, (void)orientation, (void)size;
    }
};

#endif
