#include "port/cef/libcef/browser/osr/render_widget_host_view_osr.h"

#include <map>
#include <memory>
#include <unordered_map>

#include "base/logging.h"
#include "base/trace_event/trace_event.h"
#include "include/cef_command_line.h"

namespace MIVO {
namespace Pexa {

using cef_kit::TouchGesture;
using cef_kit::TouchPoint;

namespace {

struct SharedCompositors {
    std::unordered_map<uint32_t, std::unique_ptr<OsrCompositor>> compositors;
    std::map<uint32_t, int> users;
    uint64_t next_frame_sink = 1;
};

SharedCompositors& Shared()
{
    static auto* shared = new SharedCompositors();
    return *shared;
}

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
    recognizer_ = std::make_unique<cef_kit::GestureRecognizer>(
        double_tap_enabled_, [this](const TouchGesture& gesture) { FilterScrollEventImpl(gesture); });
    LOG(INFO) << "compositor construct, widget = " << widget;
    SharedCompositors& shared = Shared();
    ++shared.users[widget];
    if (!shared.compositors.count(widget)) {
        auto compositor = std::make_unique<OsrCompositor>();
        compositor->widget = widget;
        compositor->frame_sink_id = shared.next_frame_sink++;
        shared.compositors[widget] = std::move(compositor);
    }
}

CefRenderWidgetHostViewOSR::~CefRenderWidgetHostViewOSR() { ReleaseCompositor(); }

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
        shared.users.erase(widget_);
    } else if (it->second->current_display == this) {
        it->second->SetCurrentDisplay(nullptr);
    }
}

void CefRenderWidgetHostViewOSR::OnTouchPressed()
{
    OsrCompositor* shared = compositor();
    if (!shared || released_) {
        LOG(ERROR) << "compositor is null when send touch event";
        return;
    }
    shared->SetCurrentDisplay(this);
}

void CefRenderWidgetHostViewOSR::SendTouchEvent(const TouchPoint& point)
{
    TRACE_EVENT0("input", "CefRenderWidgetHostViewOSR::SendTouchEvent");
    if (point.type == TouchPoint::PRESSED) OnTouchPressed();
    recognizer_->OnTouch(point);
}

void CefRenderWidgetHostViewOSR::SendTouchEventList(const std::vector<TouchPoint>& points)
{
    TRACE_EVENT0("input", "CefRenderWidgetHostViewOSR::SendTouchEventList");
    for (const TouchPoint& point : points) {
        if (point.type == TouchPoint::PRESSED) OnTouchPressed();
        recognizer_->OnTouch(point);
    }
}

bool CefRenderWidgetHostViewOSR::FilterInputEvent(const TouchGesture& gesture, bool from_wheel)
{
    LOG(DEBUG) << "CefRenderWidgetHostViewOSR::FilterInputEvent";
    if (from_wheel) wheel_pending_ = true;
    bool scroll = gesture.type == TouchGesture::SCROLL_BEGIN || gesture.type == TouchGesture::SCROLL_UPDATE ||
                  gesture.type == TouchGesture::SCROLL_END;
    if (scroll && !scroll_enabled_) {
        LOG(DEBUG) << "can not GestureScroll, scroll is disabled";
        return true;
    }
    if (!browser_ || !scroll || !handler_) return false;
    if (gesture.type == TouchGesture::SCROLL_BEGIN) {
        scroll_consumed_ = false;
        handler_->OnScrollStateChanged(browser_, true);
    } else if (gesture.type == TouchGesture::SCROLL_END) {
        scroll_consumed_ = false;
        handler_->OnScrollStateChanged(browser_, false);
    } else if (wheel_pending_) {
        scroll_consumed_ = handler_->FilterScrollEvent(browser_, gesture.delta_x, gesture.delta_y, 0, 0);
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
    if (gesture.type == TouchGesture::SCROLL_UPDATE || gesture.type == TouchGesture::FLING_START) {
        if (!handler_) {
            LOG(ERROR) << "FilterScrollEventImpl get handler is nullptr.";
        } else if (!browser_) {
            LOG(ERROR) << "FilterScrollEventImpl get browser_impl_ is nullptr.";
        } else if (gesture.type == TouchGesture::SCROLL_UPDATE) {
            scroll_consumed_ = handler_->FilterScrollEvent(browser_, gesture.delta_x, gesture.delta_y, 0, 0);
        } else {
            scroll_consumed_ = handler_->FilterScrollEvent(browser_, 0, 0, gesture.velocity_x, gesture.velocity_y);
        }
    }
    if (gesture.type == TouchGesture::SCROLL_BEGIN) scroll_updates_ = 0;
    if (gesture.type == TouchGesture::SCROLL_UPDATE && ++scroll_updates_ > 3) {
        queue_.push_back(gesture);
        return;
    }
    if (send_) send_(gesture);
}

void CefRenderWidgetHostViewOSR::OnVsync()
{
    if (queue_.size() > 10) {
        LOG(ERROR) << "gesture event queue size is error:" << queue_.size();
        queue_.clear();
    }
    if (queue_.empty()) return;
    TouchGesture next = queue_.front();
    queue_.pop_front();
    if (send_) send_(next);
}

}  // namespace Pexa
}  // namespace MIVO
