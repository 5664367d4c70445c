// One web view's touch, key and mouse input as framework events to its
// browser host. Positions arrive in device-independent pixels (the delegate
// scales them); key codes, actions and buttons go through the conversion
// tables. UI thread.
#ifndef MIVO_PEXA_EVENT_HANDLER_H
#define MIVO_PEXA_EVENT_HANDLER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "cef_delegate/pexa_key_code_tables.h"
#include "include/cef_browser.h"
#include "service_adapters.h"

namespace MIVO {
namespace Pexa {

struct TouchPoint {
    int32_t id = 0;
    double x = 0;
    double y = 0;
};

class PexaEventHandler {
public:
    // Null (logged) when it cannot be made.
    static std::shared_ptr<PexaEventHandler> Create();
    PexaEventHandler();
    PexaEventHandler(const PexaEventHandler&) = delete;
    PexaEventHandler& operator=(const PexaEventHandler&) = delete;

    void SetBrowser(CefRefPtr<CefBrowser> browser) { browser_ = browser; }
    void OnDestroy() { browser_ = nullptr; }
    void SetFocused(bool focused) { is_focused_ = focused; }
    bool IsFocused() const { return is_focused_; }

    void OnTouchPress(int32_t id, double x, double y, bool from_overlay);
    void OnTouchMove(int32_t id, double x, double y, bool from_overlay);
    void OnTouchMove(const std::vector<TouchPoint>& points, bool from_overlay);
    void OnTouchRelease(int32_t id, double x, double y, bool from_overlay);
    void OnTouchCancel();
    // True when the key code converts (the event is sent when a browser exists).
    bool SendKeyEvent(int32_t key_code, int32_t key_action);
    bool SendKeyEventFromNuvo(int32_t key_code, int32_t key_action);
    void SendMouseWheelEvent(double x, double y, double delta_x, double delta_y);
    void SendMouseEvent(int32_t x, int32_t y, int32_t button, int32_t action, int32_t click_count);

private:
    CefRefPtr<CefBrowserHost> Host();
    void SendTouch(int32_t id, double x, double y, cef_touch_event_type_t type, bool from_overlay);

    CefRefPtr<CefBrowser> browser_;
    InputEventState input_state_;
    std::unique_ptr<ZODAdapter> zod_adapter_;
    int32_t last_mouse_action_ = 2;
    int32_t last_mouse_button_ = -1;
    bool is_hovering_ = false;
    bool is_focused_ = false;
    int32_t last_move_x_ = -1;
    int32_t last_move_y_ = -1;
};

// The character a framework key code gives with or without Shift (0 for
// keys without one).
uint16_t KeyCodeCharacter(int32_t windows_key_code, bool shift);

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_EVENT_HANDLER_H
