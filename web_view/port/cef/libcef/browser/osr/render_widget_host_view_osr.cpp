/*
 * Carries touch points through a recogniser to the host's scroll filter and on to the page, while
 * views on one window count their use of a shared compositor. SendTouchEvent and
 * SendTouchEventList first track the fingers, then feed the recogniser, whose gestures come back
 * through FilterScrollEventImpl. With a send function they go on, some by way of a queue that
 * OnVsync drains; a live page's view has none and reports through stroke_taken() instead.
 * scroll_consumed_ links the touch path with FilterInputEvent, which returns its latest value for
 * updates it does not ask the host about.
 */
#include "port/cef/libcef/browser/osr/render_widget_host_view_osr.h"

#include <map>
#include <memory>
#include <unordered_map>

#include "base/logging.h"
#include "base/trace_event/trace_event.h"
#include "include/cef_command_line.h"
#include "kit/browser_host_base.h"

namespace MIVO {
namespace Pexa {

using cef_kit::TouchGesture;
using cef_kit::TouchPoint;

namespace {

// Keyed by widget: a compositor stays while its users count is above zero. next_frame_sink only
// grows, so a window whose compositor is dropped and made again gets a new id.
struct SharedCompositors {
    std::unordered_map<uint32_t, std::unique_ptr<OsrCompositor>> compositors;
    std::map<uint32_t, int> users;
    uint64_t next_frame_sink = 1;
};

// Made on first use and never deleted, so a view destroyed late in process exit can still release
// its compositor.
SharedCompositors& Shared()
{
    static auto* shared = new SharedCompositors();
    return *shared;
}

// A missing command line or switch counts as not mobile-like, which leaves double taps off.
bool MobileLike()
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    if (!command_line) return false;
    std::string type = command_line->GetSwitchValue("mivo-device-type").ToString();
    return type == "tablet" || type == "mobile";
}

}  // namespace

CefRenderWidgetHostViewOSR::CefRenderWidgetHostViewOSR(uint32_t widget, CefRefPtr<CefBrowser> browser,
                                                       CefRefPtr<CefRenderHandler> handler, bool pinch_disabled,
                                                       std::function<void(const TouchGesture&)> send)
    : widget_(widget), browser_(browser), handler_(handler), pinch_disabled_(pinch_disabled), send_(std::move(send))
{
    double_tap_enabled_ = MobileLike();
    // The callback holds a bare this, which works because the view owns the recogniser and can be
    // neither copied nor moved.
    recognizer_ = std::make_unique<cef_kit::GestureRecognizer>(
        double_tap_enabled_, [this](const TouchGesture& gesture) { FilterScrollEventImpl(gesture); });
    LOG(INFO) << "compositor construct, widget = " << widget;
    SharedCompositors& shared = Shared();
    // Each view counts once, but only the first on a widget makes the compositor: two views on
    // widget 7 give users[7] = 2 and one frame sink id.
    ++shared.users[widget];
    if (!shared.compositors.count(widget)) {
        auto compositor = std::make_unique<OsrCompositor>();
        compositor->widget = widget;
        compositor->frame_sink_id = shared.next_frame_sink++;
        shared.compositors[widget] = std::move(compositor);
    }
}

CefRenderWidgetHostViewOSR::CefRenderWidgetHostViewOSR(uint32_t widget, CefBrowserHost* page, bool pinch_disabled)
    : CefRenderWidgetHostViewOSR(widget, nullptr, nullptr, pinch_disabled, nullptr)
{
    // From here on Browser() and Handler() ask the page, and the null browser_ and handler_ go
    // unread.
    page_ = page;
}

CefRenderWidgetHostViewOSR::~CefRenderWidgetHostViewOSR() { ReleaseCompositor(); }

namespace {

// The page's hold on its view: the host's touch lists as the view's points.
class LivePageTouchView : public CefBrowserHostCore::PageTouchView {
public:
    LivePageTouchView(uint32_t widget, CefBrowserHost* page, bool pinch_disabled) : view_(widget, page, pinch_disabled)
    {
    }
    // The answer covers the stroke, not just this list: once the host has consumed an update it
    // stays true, through the release too, until a first finger goes down again.
    bool OnPageTouches(const std::vector<CefTouchEvent>& events, int64_t now_nanos) override
    {
        std::vector<TouchPoint> points;
        points.reserve(events.size());
        for (const CefTouchEvent& event : events) {
            TouchPoint point;
            point.type = event.type == CEF_TET_PRESSED   ? TouchPoint::PRESSED
                         : event.type == CEF_TET_MOVED    ? TouchPoint::MOVED
                         : event.type == CEF_TET_RELEASED ? TouchPoint::RELEASED
                                                          : TouchPoint::CANCELLED;
            point.id = event.id;
            point.x = event.x;
            point.y = event.y;
            // Nanoseconds to milliseconds, so 1,500,000,000 becomes 1500; all points of one list
            // share the time.
            point.time_ms = now_nanos / 1000000;
            points.push_back(point);
        }
        view_.SendTouchEventList(points);
        return view_.stroke_taken();
    }

private:
    CefRenderWidgetHostViewOSR view_;
};

}  // namespace

void CefRenderWidgetHostViewOSR::InstallOnPage(CefBrowserHostBase* page, uint32_t widget, bool pinch_disabled)
{
    if (!page) return;
    page->SetPageTouchView(std::make_shared<LivePageTouchView>(widget, page, pinch_disabled));
}

CefRefPtr<CefBrowser> CefRenderWidgetHostViewOSR::Browser() const { return page_ ? page_->GetBrowser() : browser_; }

CefRefPtr<CefRenderHandler> CefRenderWidgetHostViewOSR::Handler() const
{
    if (!page_) return handler_;
    CefRefPtr<CefClient> client = page_->GetClient();
    return client ? client->GetRenderHandler() : nullptr;
}

// The shared map owns the result, which dies when the widget's last view releases it, so look it
// up anew rather than keep it.
OsrCompositor* CefRenderWidgetHostViewOSR::CompositorFor(uint32_t widget)
{
    auto it = Shared().compositors.find(widget);
    return it == Shared().compositors.end() ? nullptr : it->second.get();
}

int CefRenderWidgetHostViewOSR::UserCount(uint32_t widget)
{
    auto it = Shared().users.find(widget);
    return it == Shared().users.end() ? 0 : it->second;
}

// Runs its work once per view: released_ keeps a call before the destructor's own from lowering
// the count twice. With two users the first release leaves the compositor and a count of 1, the
// second erases both entries.
void CefRenderWidgetHostViewOSR::ReleaseCompositor()
{
    SharedCompositors& shared = Shared();
    auto it = shared.compositors.find(widget_);
    if (released_ || it == shared.compositors.end()) return;
    released_ = true;
    LOG(INFO) << "ReleaseCompositor";
    if (--shared.users[widget_] <= 0) {
        LOG(INFO) << "ReleaseCompositor, widget = " << widget_;
        shared.compositors.erase(it);
        // Other views still use the compositor, so it must not go on pointing at this view, which
        // may be about to be destroyed.
        shared.users.erase(widget_);
    } else if (it->second->current_display == this) {
        it->second->SetCurrentDisplay(nullptr);
    }
}

void CefRenderWidgetHostViewOSR::OnTouchPressed()
{
    OsrCompositor* shared = compositor();
    // After a release the lookup can still find a compositor kept by other views, so released_ is
    // tested as well.
    if (!shared || released_) {
        LOG(ERROR) << "compositor is null when send touch event";
        return;
    }
    shared->SetCurrentDisplay(this);
}

// Keeps the set of fingers down, which marks where a stroke starts: only a press with no finger
// down clears stroke_taken_, so a second finger keeps the first one's answer. A cancel empties the
// set whatever its id.
void CefRenderWidgetHostViewOSR::FollowFinger(const TouchPoint& point)
{
    switch (point.type) {
        case TouchPoint::PRESSED:
            if (fingers_.empty()) stroke_taken_ = false;
            fingers_.insert(point.id);
            OnTouchPressed();
            break;
        case TouchPoint::MOVED: break;
        case TouchPoint::RELEASED: fingers_.erase(point.id); break;
        case TouchPoint::CANCELLED: fingers_.clear(); break;
    }
}

void CefRenderWidgetHostViewOSR::SendTouchEvent(const TouchPoint& point)
{
    TRACE_EVENT0("input", "CefRenderWidgetHostViewOSR::SendTouchEvent");
    // Must come before OnTouch: a press clears the old stroke's answer first, so one set by a
    // gesture made during OnTouch is not wiped.
    FollowFinger(point);
    recognizer_->OnTouch(point);
}

void CefRenderWidgetHostViewOSR::SendTouchEventList(const std::vector<TouchPoint>& points)
{
    TRACE_EVENT0("input", "CefRenderWidgetHostViewOSR::SendTouchEventList");
    for (const TouchPoint& point : points) {
        FollowFinger(point);
        recognizer_->OnTouch(point);
    }
}

bool CefRenderWidgetHostViewOSR::FilterInputEvent(const TouchGesture& gesture, bool from_wheel)
{
    LOG(DEBUG) << "CefRenderWidgetHostViewOSR::FilterInputEvent";
    if (from_wheel) wheel_pending_ = true;
    bool scroll = gesture.type == TouchGesture::SCROLL_BEGIN || gesture.type == TouchGesture::SCROLL_UPDATE ||
                  gesture.type == TouchGesture::SCROLL_END;
    // Tested before the browser and handler, so a switched-off scroll is swallowed even where
    // there is no host to ask.
    if (scroll && !scroll_enabled_) {
        LOG(DEBUG) << "can not GestureScroll, scroll is disabled";
        return true;
    }
    CefRefPtr<CefBrowser> browser = Browser();
    CefRefPtr<CefRenderHandler> handler = Handler();
    if (!browser || !scroll || !handler) return false;
    if (gesture.type == TouchGesture::SCROLL_BEGIN) {
        scroll_consumed_ = false;
        handler->OnScrollStateChanged(browser, true);
    } else if (gesture.type == TouchGesture::SCROLL_END) {
        scroll_consumed_ = false;
        // Begin and end both clear the kept answer and so return false: the host hears of them but
        // cannot consume them.
        handler->OnScrollStateChanged(browser, false);
    } else if (wheel_pending_) {
        scroll_consumed_ = handler->FilterScrollEvent(browser, gesture.delta_x, gesture.delta_y, 0, 0);
        wheel_pending_ = false;
    }
    return scroll_consumed_;
}

void CefRenderWidgetHostViewOSR::FilterScrollEventImpl(const TouchGesture& gesture)
{
    if (pinch_disabled_ && (gesture.type == TouchGesture::PINCH_BEGIN || gesture.type == TouchGesture::PINCH_UPDATE ||
                            gesture.type == TouchGesture::PINCH_END)) {
        return;
    }
    // The host sees distance for an update and speed for a fling, with the other pair zero. Its
    // answer does not stop the gesture here; it is only kept. Without a handler or browser the
    // earlier answer stands.
    if (gesture.type == TouchGesture::SCROLL_UPDATE || gesture.type == TouchGesture::FLING_START) {
        CefRefPtr<CefBrowser> browser = Browser();
        CefRefPtr<CefRenderHandler> handler = Handler();
        if (!handler) {
            LOG(ERROR) << "FilterScrollEventImpl get handler is nullptr.";
        } else if (!browser) {
            LOG(ERROR) << "FilterScrollEventImpl get browser_impl_ is nullptr.";
        } else if (gesture.type == TouchGesture::SCROLL_UPDATE) {
            scroll_consumed_ = handler->FilterScrollEvent(browser, gesture.delta_x, gesture.delta_y, 0, 0);
            // The answer of this stroke's own update, not one kept from before.
            if (scroll_consumed_) stroke_taken_ = true;
        } else {
            // A fling's answer leaves stroke_taken_ alone; only a consumed update claims the
            // stroke.
            scroll_consumed_ = handler->FilterScrollEvent(browser, 0, 0, gesture.velocity_x, gesture.velocity_y);
        }
    }
    if (gesture.type == TouchGesture::SCROLL_BEGIN) scroll_updates_ = 0;
    // A live page's browser paces its own gestures.
    if (!send_) return;
    // The count rises for updates only: the first three of a scroll go straight out, the fourth
    // makes it 4 and is queued.
    if (gesture.type == TouchGesture::SCROLL_UPDATE && ++scroll_updates_ > 3) {
        queue_.push_back(gesture);
        return;
    }
    if (send_) send_(gesture);
}

void CefRenderWidgetHostViewOSR::OnVsync()
{
    // Ten waiting updates are still sent one by one; with eleven the whole queue is dropped and
    // this vsync sends nothing.
    if (queue_.size() > 10) {
        LOG(ERROR) << "gesture event queue size is error:" << queue_.size();
        queue_.clear();
    }
    if (queue_.empty()) return;
    // Copied and popped before sending, so the queue no longer holds this gesture if send_ leads
    // back into the view.
    TouchGesture next = queue_.front();
    queue_.pop_front();
    if (send_) send_(next);
}

}  // namespace Pexa
}  // namespace MIVO
