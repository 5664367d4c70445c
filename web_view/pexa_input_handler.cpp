#include "pexa_input_handler.h"

#include <new>

#include "pexa_log.h"

namespace MIVO {
namespace Pexa {
namespace {

int32_t Whole(double v) { return v > -2147483648.0 && v < 2147483647.0 ? static_cast<int32_t>(v) : -1; }

}  // namespace

std::shared_ptr<PexaInputHandler> PexaInputHandler::Create(std::shared_ptr<PexaDelegateInterface> delegate)
{
    std::shared_ptr<PexaInputHandler> handler(new (std::nothrow) PexaInputHandler(std::move(delegate)));
    if (!handler) WVLOG_E("fail to create PexaInputHandler instance");
    return handler;
}

void PexaInputHandler::OnTouchPress(int32_t id, double x, double y, bool from_overlay)
{
    if (!delegate_) return;
    delegate_->OnTouchPress(id, x, y, from_overlay);
    press_x_ = Whole(x);
    last_x_ = x;
    last_y_ = y;
}

void PexaInputHandler::OnTouchMove(int32_t id, double x, double y, bool from_overlay)
{
    if (!delegate_) return;
    delegate_->OnTouchMove(id, x, y, from_overlay);
    last_x_ = x;
    last_y_ = y;
}

void PexaInputHandler::OnTouchMove(const std::vector<TouchPoint>& points, bool from_overlay)
{
    if (!delegate_ || points.empty()) return;
    delegate_->OnTouchMove(points, from_overlay);
    last_x_ = points.front().x;
    last_y_ = points.front().y;
}

void PexaInputHandler::OnTouchRelease(int32_t id, double x, double y, bool from_overlay)
{
    if (!delegate_) return;
    if (x == 0 && y == 0) {
        x = last_x_;
        y = last_y_;
    }
    delegate_->OnTouchRelease(id, x, y, from_overlay);
    CheckSlideNavigation(press_x_, Whole(x));
}

void PexaInputHandler::CheckSlideNavigation(int32_t press_x, int32_t release_x)
{
    if (press_x <= kLeftEdge) {
        if (static_cast<int64_t>(release_x) - press_x <= kTravel) return;
        WVLOG_I("receive slide navigate back");
        if (delegate_->IsNavigatebackwardAllowed()) {
            WVLOG_I("do navigate back");
            delegate_->NavigateBack();
        }
        return;
    }
    if (press_x >= kRightEdge && static_cast<int64_t>(press_x) - release_x > kTravel) {
        WVLOG_I("receive slide navigate forward");
        if (delegate_->IsNavigateForwardAllowed()) {
            WVLOG_I("do navigate forward");
            delegate_->NavigateForward();
        }
    }
}

void PexaInputHandler::OnNavigateBack()
{
    if (!delegate_) return;
    WVLOG_I("receive key navigate back");
    if (delegate_->IsNavigatebackwardAllowed()) {
        WVLOG_I("do navigate back");
        delegate_->NavigateBack();
    }
}

void PexaInputHandler::OnTouchCancel()
{
    if (delegate_) delegate_->OnTouchCancel();
}

bool PexaInputHandler::SendKeyEvent(int32_t key_code, int32_t key_action)
{
    return delegate_ ? delegate_->SendKeyEvent(key_code, key_action) : false;
}

void PexaInputHandler::SendMouseWheelEvent(double x, double y, double delta_x, double delta_y)
{
    if (delegate_) delegate_->SendMouseWheelEvent(x, y, delta_x, delta_y);
}

void PexaInputHandler::SendMouseEvent(int32_t x, int32_t y, int32_t button, int32_t action, int32_t count)
{
    if (delegate_) delegate_->SendMouseEvent(x, y, button, action, count);
}

}  // namespace Pexa
}  // namespace MIVO
