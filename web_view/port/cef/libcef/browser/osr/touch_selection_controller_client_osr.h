// The touch-selection client of the off-screen view: which quick-menu
// commands are enabled, the quick menu shown through the client's
// context-menu handler, and the selection events (handles shown, moved,
// dragged, cleared) that drive it. UI thread.
#ifndef MIVO_PORT_TOUCH_SELECTION_CONTROLLER_CLIENT_OSR_H
#define MIVO_PORT_TOUCH_SELECTION_CONTROLLER_CLIENT_OSR_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "include/cef_browser.h"
#include "include/cef_context_menu_handler.h"
#include "kit/touch_selection_model.h"

class CefBrowserHostBase;

namespace MIVO {
namespace Pexa {

class CefTouchSelectionControllerClientOSR {
public:
    // Quick-menu command flags.
    enum Command { kEllipsis = 1, kCut = 2, kCopy = 4, kPaste = 8, kSelectAll = 16 };
    // The focused field's text input type: 0 none, 2 password, 15
    // content-editable, others editable text.
    struct FieldState {
        int32_t input_type = 0;
        std::string selection;
        std::string field_text;
    };
    // Whether the clipboard holds a format ("text/plain", "image/png",
    // "text/html").
    using FormatQuery = std::function<bool(const std::string& mime)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The hooks the kit's controller offers: refresh the handles (full or
    // not), restart the menu's timer (update), show and hide the menu.
    struct Hooks {
        std::function<void(bool full)> refresh_handles;
        std::function<void()> update_menu;
        std::function<void()> show_quick_menu;
        std::function<void()> hide_quick_menu;
        std::function<bool()> context_menu_requested;  // the page asked for a context menu
    };

    CefTouchSelectionControllerClientOSR(Hooks hooks, Clock clock = std::chrono::steady_clock::now)
        : hooks_(std::move(hooks)), clock_(std::move(clock))
    {
    }

    static bool IsCommandEnabled(int command, const FieldState& field, const FormatQuery& clipboard);
    // The OR of the enabled commands.
    static int MenuFlags(const FieldState& field, const FormatQuery& clipboard);

    // Shows the menu through the handler at the selection bounds clipped to
    // the view (both in the view's device pixels, which the host gets);
    // false when there is no handler or it refused.
    bool ShowQuickMenu(CefRefPtr<CefContextMenuHandler> handler, CefRefPtr<CefBrowser> browser,
                       CefRefPtr<CefFrame> frame, const CefRect& selection, const CefSize& visible, int flags,
                       CefRefPtr<CefRunQuickMenuCallback> callback);
    void HideQuickMenu(CefRefPtr<CefContextMenuHandler> handler, CefRefPtr<CefBrowser> browser,
                       CefRefPtr<CefFrame> frame);
    bool quick_menu_shown() const { return quick_menu_shown_; }
    // Set while the accepted menu is up; the page then gets no context menu.
    bool menu_showing() const { return menu_showing_; }

    // Events 0-4 selection handles shown, moved, cleared, drag started,
    // stopped; 5-10 the insertion handle shown, moved, tapped, cleared, drag
    // started, stopped.
    void OnSelectionEvent(int event);
    bool quick_menu_requested() const { return quick_menu_requested_; }
    bool handle_drag_in_progress() const { return handle_drag_; }

private:
    Hooks hooks_;
    Clock clock_;
    bool quick_menu_requested_ = false;
    bool quick_menu_shown_ = false;
    bool menu_showing_ = false;
    bool handle_drag_ = false;
    std::chrono::steady_clock::time_point last_move_{};
};

// The client for a live page: the kit's touch-selection events drive it;
// the quick menu goes to the browser client's context-menu handler with the
// commands the focused field and the pasteboard allow, after the menu's
// delay, and its commands run on the focused frame. UI thread.
class TouchSelectionMenu : public std::enable_shared_from_this<TouchSelectionMenu> {
public:
    // The kit's delay before an updated menu shows.
    static constexpr int64_t kShowDelayMs = 100;

    // Made for the host's page; the caller keeps it (the host's observer
    // holds it weakly).
    static std::shared_ptr<TouchSelectionMenu> Install(CefBrowserHostBase* host);

    const CefTouchSelectionControllerClientOSR& client() const { return *client_; }
    // The selection the menu describes, from the kit's last event.
    static CefTouchSelectionControllerClientOSR::FieldState Field(const cef_kit::SelectionBounds& bounds);

private:
    explicit TouchSelectionMenu(CefBrowserHostBase* host) : host_(host) {}
    class Callback;
    void OnEvent(int event, const cef_kit::SelectionBounds& bounds);
    void UpdateMenu();
    void Show();
    void Hide();
    void RunCommand(int command);
    CefRefPtr<CefContextMenuHandler> Handler() const;

    CefBrowserHostBase* host_;
    std::unique_ptr<CefTouchSelectionControllerClientOSR> client_;
    cef_kit::SelectionBounds bounds_;
    uint64_t timer_ = 0;  // a pending show runs only when it is still the last
};

}  // namespace Pexa
}  // namespace MIVO

#endif
