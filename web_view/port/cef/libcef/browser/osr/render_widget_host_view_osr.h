// The off-screen view of one web view: views on one native window share a
// compositor (the touched view becomes its current display), scroll
// gestures pass the host's filter or a switched-off scroll, and touch
// scroll updates after the third of a scroll are held back and sent one
// per vsync. UI thread.
#ifndef MIVO_PORT_RENDER_WIDGET_HOST_VIEW_OSR_H
#define MIVO_PORT_RENDER_WIDGET_HOST_VIEW_OSR_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_render_handler.h"
#include "kit/gesture_recognizer.h"

class CefBrowserHostBase;

namespace MIVO {
namespace Pexa {

// The compositor of one native window.
struct OsrCompositor {
    uint32_t widget = 0;
    uint64_t frame_sink_id = 0;
    const void* current_display = nullptr;  // the view drawn now
    void SetCurrentDisplay(const void* view) { current_display = view; }
};

class CefRenderWidgetHostViewOSR {
public:
    // send: where gestures go once they pass (the page).
    CefRenderWidgetHostViewOSR(uint32_t widget, CefRefPtr<CefBrowser> browser, CefRefPtr<CefRenderHandler> handler,
                               bool pinch_disabled, std::function<void(const cef_kit::TouchGesture&)> send);
    // A live page's view: the browser makes the page's gestures from the
    // touches itself, so the view's gestures go nowhere; they pass the host's
    // filters and decide whether the host takes a stroke. The page owns the
    // view, which reaches its browser and render handler through it.
    CefRenderWidgetHostViewOSR(uint32_t widget, CefBrowserHost* page, bool pinch_disabled);
    // Makes the view of a live page and gives it to the page, which hands
    // it every touch list before the browser gets it.
    static void InstallOnPage(CefBrowserHostBase* page, uint32_t widget, bool pinch_disabled);
    ~CefRenderWidgetHostViewOSR();
    CefRenderWidgetHostViewOSR(const CefRenderWidgetHostViewOSR&) = delete;
    CefRenderWidgetHostViewOSR& operator=(const CefRenderWidgetHostViewOSR&) = delete;

    // The shared compositor of a window and its user count (0: none).
    static OsrCompositor* CompositorFor(uint32_t widget);
    static int UserCount(uint32_t widget);
    OsrCompositor* compositor() const { return CompositorFor(widget_); }
    void ReleaseCompositor();

    // A touch press makes this view the compositor's current display.
    void OnTouchPressed();
    // The host's touch points: presses switch the compositor to this view,
    // and the view's recogniser turns the points into gestures that go
    // through FilterScrollEventImpl.
    void SendTouchEvent(const cef_kit::TouchPoint& point);
    void SendTouchEventList(const std::vector<cef_kit::TouchPoint>& points);
    // The recogniser's timers (long press, a tap waiting for a second one).
    void OnGestureTimer(int64_t now_ms) { recognizer_->OnTimer(now_ms); }
    // Double taps are on on mobile-like devices ("mivo-device-type").
    bool double_tap_enabled() const { return double_tap_enabled_; }
    void SetScrollable(bool enabled) { scroll_enabled_ = enabled; }
    // Input events before the page: true when consumed (not for the page).
    bool FilterInputEvent(const cef_kit::TouchGesture& gesture, bool from_wheel);
    // Every gesture the view's recogniser makes.
    void FilterScrollEventImpl(const cef_kit::TouchGesture& gesture);
    void OnVsync();
    bool scroll_consumed() const { return scroll_consumed_; }
    size_t queued() const { return queue_.size(); }
    // Whether the host consumed a scroll update of the stroke now down (a
    // new stroke starts clear).
    bool stroke_taken() const { return stroke_taken_; }

private:
    CefRefPtr<CefBrowser> Browser() const;
    CefRefPtr<CefRenderHandler> Handler() const;
    void FollowFinger(const cef_kit::TouchPoint& point);

    uint32_t widget_;
    bool released_ = false;
    CefRefPtr<CefBrowser> browser_;
    CefRefPtr<CefRenderHandler> handler_;
    CefBrowserHost* page_ = nullptr;  // a live page's view: its owner
    bool pinch_disabled_;
    std::function<void(const cef_kit::TouchGesture&)> send_;
    bool scroll_enabled_ = true;
    bool scroll_consumed_ = false;
    bool wheel_pending_ = false;
    std::deque<cef_kit::TouchGesture> queue_;
    uint32_t scroll_updates_ = 0;
    std::set<int> fingers_;  // the points down
    bool stroke_taken_ = false;
    bool double_tap_enabled_ = false;
    std::unique_ptr<cef_kit::GestureRecognizer> recognizer_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif
