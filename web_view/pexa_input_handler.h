// The web view's touch, key and mouse input on its way to the browser
// delegate: remembers the last press and touch point, and turns an edge
// swipe into back or forward navigation. Host UI thread.
#ifndef MIVO_PEXA_INPUT_HANDLER_H
#define MIVO_PEXA_INPUT_HANDLER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "cef_delegate/pexa_event_handler.h"
#include "pexa_delegate_interface.h"

namespace MIVO {
namespace Pexa {

class PexaInputHandler {
public:
    // A press at x <= kLeftEdge can swipe back, one at x >= kRightEdge
    // forward (a fixed pixel, whatever the view's width), when the release
    // lies more than kTravel pixels away.
    static constexpr int32_t kLeftEdge = 9;
    static constexpr int32_t kRightEdge = 2551;
    static constexpr int32_t kTravel = 100;

    // Null (logged) when it cannot be made.
    static std::shared_ptr<PexaInputHandler> Create(std::shared_ptr<PexaDelegateInterface> delegate);
    explicit PexaInputHandler(std::shared_ptr<PexaDelegateInterface> delegate) : delegate_(std::move(delegate)) {}
    PexaInputHandler(const PexaInputHandler&) = delete;
    PexaInputHandler& operator=(const PexaInputHandler&) = delete;

    void OnTouchPress(int32_t id, double x, double y, bool from_overlay);
    // A release at exactly (0, 0) has no position: the last touch point is used.
    void OnTouchRelease(int32_t id, double x, double y, bool from_overlay);
    void OnTouchMove(int32_t id, double x, double y, bool from_overlay);
    void OnTouchMove(const std::vector<TouchPoint>& points, bool from_overlay);
    void OnTouchCancel();
    // The platform's back key.
    void OnNavigateBack();
    bool SendKeyEvent(int32_t key_code, int32_t key_action);
    void SendMouseWheelEvent(double x, double y, double delta_x, double delta_y);
    void SendMouseEvent(int32_t x, int32_t y, int32_t button, int32_t action, int32_t count);
    // Every later call does nothing.
    void OnDestroy() { delegate_.reset(); }

private:
    void CheckSlideNavigation(int32_t press_x, int32_t release_x);

    std::shared_ptr<PexaDelegateInterface> delegate_;
    int32_t press_x_ = -1;
    double last_x_ = -1.0;
    double last_y_ = -1.0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_INPUT_HANDLER_H
