// The web view's bridge to the platform input method: attaches and hides
// the soft keyboard, keeps the caret rectangle and the text around the
// caret, turns what the input method types into key events and commits on
// the browser host, and lets the input method's queries wait (1 s at most)
// until earlier edits reached the page.
//
// Threads: everything but the listener runs on the framework's UI thread.
// The listener runs on the input method's thread; it posts its edits to the
// UI thread (each task finds the handler there, or drops the edit when the
// view let it go), sends cursor keys and Enter
// directly (the host posts them), and its queries read the selection and
// surrounding text under the pending lock, which guards every change of
// them, of the pending count and of clear-on-timeout.
#ifndef MIVO_PEXA_INPUT_METHOD_HANDLER_H
#define MIVO_PEXA_INPUT_METHOD_HANDLER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "imf_adapter.h"
#include "include/cef_browser.h"

namespace MIVO {
namespace Pexa {

class PexaInputMethodHandler : public std::enable_shared_from_this<PexaInputMethodHandler> {
public:
    // How long a query waits for the page to catch up.
    static constexpr int64_t kQueryWaitMs = 1000;
    // A background hide this soon after a hide still reattaches on continue.
    static constexpr int64_t kReattachWindowNs = 100000000;

    PexaInputMethodHandler();
    ~PexaInputMethodHandler();
    PexaInputMethodHandler(const PexaInputMethodHandler&) = delete;
    PexaInputMethodHandler& operator=(const PexaInputMethodHandler&) = delete;

    // Framework side (UI thread).
    void Attach(CefRefPtr<CefBrowser> browser, bool show_keyboard, int32_t input_mode);
    void ShowTextInput();
    // Hide types: 0 plain, 1 focus lost, 2 sent to the background.
    void HideTextInput(int32_t pexa_id, int32_t hide_type);
    void OnTextSelectionChanged(CefRefPtr<CefBrowser> browser, const std::u16string& selected_text,
                                const CefRange& range);
    void OnCursorUpdate(const CefRect& rect);
    void OnSelectionChanged(const std::u16string& text, const CefRange& range);
    void SetFocusStatus(bool focused);
    void OnEditableChanged(bool editable);
    bool IsEditable();
    // Type 0 after focus, 1 after continue; true when the keyboard shows.
    bool Reattach(int32_t pexa_id, int32_t type);
    void SetScreenOffSet(double x, double y);
    void SetVirtualDeviceRatio(float ratio) { device_pixel_ratio_ = ratio; }
    float GetVirtualDeviceRatio() const { return device_pixel_ratio_; }

    // Input-method side (its thread).
    void InsertText(const std::u16string& text);
    // Delete key: length units after the cursor.
    void DeleteBackward(int32_t length);
    // Backspace: length units before the cursor.
    void DeleteForward(int32_t length);
    void SendKeyEventFromInputMethod();
    // 2 shown, 1 hidden; others ignored.
    void KeyboardStatusChanged(int32_t status);
    // Always Enter.
    void PressFunctionKey(int32_t key);
    void KeyboardShownChanged(bool shown);
    // 1 up, 2 down, 3 left, 4 right.
    void MoveCursor(int32_t direction);
    int32_t GetTextIndexAtCursor();
    std::u16string GetLeftTextOfCursor(int32_t number);
    std::u16string GetRightTextOfCursor(int32_t number);

    // Text input type for a framework input mode.
    static int32_t TextInputType(int32_t input_mode);
    // The web view that attached the keyboard last (0 none).
    static int32_t LastAttachedId() { return last_attached_id_.load(); }

private:
    class Listener;
    struct KeySpec {
        int32_t windows_key_code;
        int32_t native_key_code;
        uint16_t character;
    };
    CefRefPtr<CefBrowserHost> Host();
    void SendKey(CefRefPtr<CefBrowserHost> host, cef_key_event_type_t type, const KeySpec& key);
    void SendDeleteSequence(CefRefPtr<CefBrowserHost> host, const KeySpec& key, int32_t repetitions);
    IMFAdapterCursorInfo CursorInfo(double offset_x, double offset_y) const;
    IMFAdapterTextConfig Config() const;
    void LogCursor(const char* where, const IMFAdapterCursorInfo& info) const;
    void PostToUi(std::function<void(PexaInputMethodHandler*)> task);
    // Waits for pending edits; false when it timed out and cleared the text.
    bool WaitForEdits(std::unique_lock<std::mutex>& lock, const char* query);

    static std::atomic<int32_t> last_attached_id_;

    int32_t pexa_id_ = 0;
    std::mutex browser_lock_;  // the listener reads the browser
    CefRefPtr<CefBrowser> browser_;
    bool keyboard_shown_ = false;
    bool composing_ = false;
    std::u16string selected_text_;
    int32_t selection_begin_ = 0;  // pending lock
    int32_t selection_end_ = 0;    // pending lock
    std::u16string composition_text_;
    std::u16string surrounding_text_;  // pending lock
    int32_t cursor_x_ = 0, cursor_y_ = 0, cursor_width_ = 0, cursor_height_ = 0;
    double offset_x_ = 0, offset_y_ = 0;
    float device_pixel_ratio_ = 0;
    bool focus_status_ = false;
    bool has_cursor_rect_ = false;
    std::unique_ptr<IMFAdapter> inputmethod_adapter_;
    std::shared_ptr<Listener> listener_;
    bool attached_ = false;
    bool show_keyboard_ = false;
    bool editable_node_ = false;
    bool reattach_on_continue_ = false;
    int32_t text_input_type_ = 0;
    int64_t last_hide_time_ns_ = 0;
    bool reattach_on_focus_ = false;
    std::mutex pending_lock_;
    std::condition_variable pending_signal_;
    int32_t pending_edits_ = 0;      // pending lock
    bool clear_on_timeout_ = false;  // pending lock
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_INPUT_METHOD_HANDLER_H
