#ifndef CEF_INCLUDE_CEF_RENDER_HANDLER_H_
#define CEF_INCLUDE_CEF_RENDER_HANDLER_H_

#include <vector>

#include "include/cef_browser.h"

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
};

#endif
