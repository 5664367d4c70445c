/*
 * Turns touch, key, wheel and mouse input into CEF events and sends them to the host of the one
 * browser set on the handler. Each send looks the host up afresh, so input that comes before a
 * browser is set or after OnDestroy is dropped. Key, wheel and mouse events carry modifier flags
 * from InputEventState, which key events update as they pass, so keys have to arrive in order for
 * the flags to be right. Mouse events also depend on the remembered last action, button, position
 * and hover state.
 */
#include "cef_delegate/pexa_event_handler.h"

#include <cinttypes>
#include <cstdio>
#include <new>
#include <sstream>

#include "base/logging.h"
#include "base/trace_event/trace_event.h"
#include "mivo_adapter_helper.h"
#include "port/base/trace_shim.h"

namespace MIVO {
namespace Pexa {

// Letters, the digit row and the numeric pad are worked out by offset, the other keys by table
// search. 0x41 gives 'A' with Shift and 0x41 + 0x20 = 0x61, 'a', without; 0x32 with Shift takes
// kShifted[2], '@'.
uint16_t KeyCodeCharacter(int32_t code, bool shift)
{
    if (code >= 0x41 && code <= 0x5A) return static_cast<uint16_t>(shift ? code : code + 0x20);
    if (code >= 0x30 && code <= 0x39) {
        static const char kShifted[] = ")!@#$%^&*(";
        return static_cast<uint16_t>(shift ? kShifted[code - 0x30] : code);
    }
    if (code >= 0x60 && code <= 0x69) return static_cast<uint16_t>('0' + code - 0x60);
    struct Pair {
        int32_t code;
        char plain;
        char shifted;
    };
    static const Pair kKeys[] = {
        {0x20, ' ', ' '},  {0x6A, '*', '*'}, {0x6B, '+', '+'}, {0x6D, '-', '-'},  {0x6E, '.', '.'},
        {0x6F, '/', '/'},  {0xBA, ';', ':'}, {0xBB, '=', '+'}, {0xBC, ',', '<'},  {0xBD, '-', '_'},
        {0xBE, '.', '>'},  {0xBF, '/', '?'}, {0xC0, '`', '~'}, {0xDB, '[', '{'},  {0xDC, '\\', '|'},
        {0xDD, ']', '}'},  {0xDE, '\'', '"'}, {0x0D, 13, 13},  {0x08, 8, 8},      {0x09, 9, 9},
        {0x1B, 27, 27},    {0x2E, 127, 127},
    };
    for (const Pair& key : kKeys) {
        // Goes through unsigned char first, so that a table character cannot widen to a negative
        // value where char is signed.
        if (key.code == code) return static_cast<uint16_t>(static_cast<unsigned char>(shift ? key.shifted : key.plain));
    }
    return 0;
}

std::shared_ptr<PexaEventHandler> PexaEventHandler::Create()
{
    // The nothrow new yields null instead of throwing, and the shared_ptr then tests false, so
    // callers have to check the result.
    std::shared_ptr<PexaEventHandler> handler(new (std::nothrow) PexaEventHandler());
    if (!handler) LOG(ERROR) << "fail to create PexaEventHandler instance";
    return handler;
}

PexaEventHandler::PexaEventHandler() : zod_adapter_(MivoAdapterHelper::GetInstance()->CreateZODAdapter())
{
    if (!zod_adapter_) LOG(ERROR) << "zod_adapter_ create failed";
}

CefRefPtr<CefBrowserHost> PexaEventHandler::Host() { return browser_ ? browser_->GetHost() : nullptr; }

void PexaEventHandler::SendTouch(int32_t id, double x, double y, cef_touch_event_type_t type, bool from_overlay)
{
    CefRefPtr<CefBrowserHost> host = Host();
    if (!host) return;
    CefTouchEvent event;
    event.id = id;
    event.x = static_cast<float>(x);
    event.y = static_cast<float>(y);
    event.type = type;
    event.pointer_type = CEF_POINTER_TYPE_TOUCH;
    event.from_overlay = from_overlay;
    host->SendTouchEvent(event);
}

void PexaEventHandler::OnTouchPress(int32_t id, double x, double y, bool from_overlay)
{
    static const char kSpan[] = "PexaEventHandler::OnTouchPress sliding response begin";
    // Read once, so the begin and end calls stay paired even if tracing is switched on or off
    // while the touch is being sent.
    bool traced = TraceShimGetCategoryEnabled() && TraceShimIsCategoryEnabled("input");
    if (traced) TraceShimBeginSection(kSpan);
    TRACE_EVENT0("input", kSpan);
    LOG(INFO) << "PexaEventHandler::OnTouchPress sliding response begin. id = " << id << ", x = " << x
              << ", y = " << y << ", from_overlay = " << from_overlay;
    SendTouch(id, x, y, CEF_TET_PRESSED, from_overlay);
    if (traced) TraceShimEndSection(kSpan);
}

void PexaEventHandler::OnTouchMove(int32_t id, double x, double y, bool from_overlay)
{
    LOG(INFO) << "PexaEventHandler::OnTouchMove id = " << id << ", x = " << x << ", y = " << y
              << ", from_overlay = " << from_overlay;
    SendTouch(id, x, y, CEF_TET_MOVED, from_overlay);
}

// Sends all moved points as one list event, so fingers that moved together reach the host
// together. The text buffer is for the log line; an overlong entry is cut there without touching
// the event.
void PexaEventHandler::OnTouchMove(const std::vector<TouchPoint>& points, bool from_overlay)
{
    std::vector<CefTouchEvent> events;
    events.reserve(points.size());
    std::string line = "PexaEventHandler::OnTouchMove";
    for (const TouchPoint& point : points) {
        CefTouchEvent event;
        event.id = point.id;
        event.x = static_cast<float>(point.x);
        event.y = static_cast<float>(point.y);
        event.type = CEF_TET_MOVED;
        event.from_overlay = from_overlay;
        events.push_back(event);
        char text[96];
        std::snprintf(text, sizeof(text), " id = %d, x = %f, y = %f", point.id, point.x, point.y);
        line += text;
    }
    LOG(INFO) << line << ", from_overlay = " << from_overlay;
    if (CefRefPtr<CefBrowserHost> host = Host()) host->SendTouchEventList(events);
}

void PexaEventHandler::OnTouchRelease(int32_t id, double x, double y, bool from_overlay)
{
    SendTouch(id, x, y, CEF_TET_RELEASED, from_overlay);
}

void PexaEventHandler::OnTouchCancel() { SendTouch(0, 0, 0, CEF_TET_CANCELLED, false); }

bool PexaEventHandler::SendKeyEventFromNuvo(int32_t key_code, int32_t key_action)
{
    LOG(INFO) << "SendKeyEventFromNuvo keyCode = " << key_code << " keyAction = " << key_action;
    return SendKeyEvent(key_code, key_action);
}

bool PexaEventHandler::SendKeyEvent(int32_t key_code, int32_t key_action)
{
    LOG(INFO) << "SendKeyEvent keyCode = " << key_code << " keyAction = " << key_action;
    if (key_code < 0) {
        LOG(ERROR) << "SendKeyEvent obtaining invalid keyCode";
        return false;
    }
    // Comes before the flags are read below, so a Shift press already carries the Shift flag. It
    // also runs for codes that fail the conversion, which keeps the modifier state in step.
    InputEventState::UpdateModifierKeyState(key_code, key_action);
    int32_t windows_key_code = ConvertInputCode("keycode", key_code);
    if (windows_key_code == -1) {
        LOG(ERROR) << "SendKeyEvent keyCode conversion failed";
        return false;
    }
    CefKeyEvent event;
    event.type = static_cast<cef_key_event_type_t>(ConvertInputCode("keyaction", key_action));
    event.modifiers = static_cast<uint32_t>(InputEventState::GetModifierKeyFlags());
    event.windows_key_code = windows_key_code;
    event.native_key_code = ConvertInputCode("keyscancode", key_code);
    event.character = KeyCodeCharacter(windows_key_code, (event.modifiers & EVENTFLAG_SHIFT_DOWN) != 0);
    event.unmodified_character = event.character;
    event.is_system_key = false;
    event.focus_on_editable_field = false;
    CefRefPtr<CefBrowserHost> host = Host();
    // The result tells whether the code converted, so a missing browser still counts as success.
    if (!host) return true;
    host->SendKeyEvent(event);
    // A raw key down does not insert text by itself; the same event is sent again as a character
    // event. Other key actions send one event.
    if (event.type == KEYEVENT_RAWKEYDOWN) {
        event.type = KEYEVENT_CHAR;
        host->SendKeyEvent(event);
    }
    return true;
}

void PexaEventHandler::SendMouseWheelEvent(double x, double y, double delta_x, double delta_y)
{
    CefRefPtr<CefBrowserHost> host = Host();
    if (!host) return;
    CefMouseEvent event;
    event.x = static_cast<int32_t>(x);
    event.y = static_cast<int32_t>(y);
    event.modifiers = static_cast<uint32_t>(InputEventState::GetModifierKeyFlags());
    // The factor is applied before the cut to whole numbers: with a factor of 2, a delta of 1.6
    // gives 3, where cutting first would give 2.
    float factor = input_state_.wheel_factor();
    host->SendMouseWheelEvent(event, static_cast<int32_t>(delta_x * factor), static_cast<int32_t>(delta_y * factor));
}

void PexaEventHandler::SendMouseEvent(int32_t x, int32_t y, int32_t button, int32_t action, int32_t click_count)
{
    int32_t converted = ConvertInputCode("mousebutton", button);
    CefMouseEvent event;
    event.x = x;
    event.y = y;
    event.modifiers = static_cast<uint32_t>(InputEventState::GetMouseEventFlags(converted));
    // Hover state is updated before the host check, so it stays right while no browser is set.
    // Action 6 does nothing more than this and ends in the default branch.
    if (action == 9) is_hovering_ = false;
    if (action == 6) is_hovering_ = true;
    CefRefPtr<CefBrowserHost> host = Host();
    if (!host) return;
    CefMouseButtonType type = static_cast<CefMouseButtonType>(converted);
    switch (action) {
        case 3:
            // Moves to (10, 20), (10, 20) and (11, 20) send two events. The position is stored
            // after the host check, so a move that had no browser to go to does not suppress the
            // next one.
            if (x == last_move_x_ && y == last_move_y_) {
                LOG(INFO) << "no change in coordinates, cancel mouse move event";
                return;
            }
            last_move_x_ = x;
            last_move_y_ = y;
            host->SendMouseMoveEvent(event, false);
            return;
        case 1:
            last_mouse_action_ = 1;
            last_mouse_button_ = converted;
            // Converted button 0 is CEF's left button; the page gets focus before the press
            // reaches it.
            if (converted == 0) host->SetFocus(true);
            host->SendMouseClickEvent(event, type, false, click_count);
            return;
        case 2:
            last_mouse_action_ = 2;
            last_mouse_button_ = converted;
            host->SendMouseClickEvent(event, type, true, 1);
            // The true argument marks the move as the mouse leaving the view.
            if (!is_hovering_) host->SendMouseMoveEvent(event, true);
            return;
        case 9:
            // The leave is held back while the last action is a press of a button other than 2.
            // The initial last action is 2, so a leave before any press is sent.
            if (last_mouse_action_ == 2 || last_mouse_button_ == 2) host->SendMouseMoveEvent(event, true);
            return;
        default:
            LOG(INFO) << "mouse event action: " << action;
            return;
    }
}

}  // namespace Pexa
}  // namespace MIVO
