/*
 * Turns touch-selection events into a quick menu and runs the command picked from it. The kit's
 * event reaches TouchSelectionMenu::OnEvent, which stores the bounds and hands the event to the
 * client; the client keeps the requested and drag flags and calls back through hooks. UpdateMenu
 * then delays Show, which works out flags and pixel bounds and asks the handler to run the menu.
 * The handler's callback ends in RunCommand or Hide. Hooks, observer, delayed task and callback
 * hold the menu weakly, so they do nothing once its owner has dropped it.
 */
#include "port/cef/libcef/browser/osr/touch_selection_controller_client_osr.h"

#include <algorithm>
#include <cmath>

#include "base/logging.h"
#include "include/cef_task.h"
#include "kit/browser_host_base.h"
#include "port/ui/base/clipboard/clipboard_mivo.h"

namespace MIVO {
namespace Pexa {

// Cut and copy need a selection and are withheld for passwords, so their text does not reach the
// clipboard from this menu; paste into a password field stays allowed.
bool CefTouchSelectionControllerClientOSR::IsCommandEnabled(int command, const FieldState& field,
                                                            const FormatQuery& clipboard)
{
    bool editable = field.input_type != 0;
    bool password = field.input_type == 2;
    // An empty query counts as a clipboard without formats, which disables paste.
    auto has = [&](const char* mime) { return clipboard && clipboard(mime); };
    switch (command) {
        case kEllipsis: return true;
        case kCut: return editable && !password && !field.selection.empty();
        case kCopy: return !password && !field.selection.empty();
        case kPaste:
            if (!editable) {
                LOG(INFO) << "This area is not editable.";
                return false;
            }
            if (has("text/plain")) return true;
            // Only a content-editable field takes an image or HTML without plain text; other
            // fields need text/plain.
            return field.input_type == 15 && (has("image/png") || has("text/html"));
        // A page outside any field can be selected whole; a field needs some text first.
        case kSelectAll: return !editable || !field.field_text.empty();
        default: return false;
    }
}

int CefTouchSelectionControllerClientOSR::MenuFlags(const FieldState& field, const FormatQuery& clipboard)
{
    int flags = 0;
    // Each command is its own bit. A password field with text and an empty clipboard gives 1 | 16
    // = 17; a plain field with text, a selection and clipboard text gives 31.
    for (int command : {kEllipsis, kCut, kCopy, kPaste, kSelectAll}) {
        if (IsCommandEnabled(command, field, clipboard)) flags |= command;
    }
    return flags;
}

bool CefTouchSelectionControllerClientOSR::ShowQuickMenu(CefRefPtr<CefContextMenuHandler> handler,
                                                         CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                         const CefRect& selection, const CefSize& visible, int flags,
                                                         CefRefPtr<CefRunQuickMenuCallback> callback)
{
    if (!handler) return false;
    // The bounds clipped to the visible view (negative sides count as 0).
    double left = std::max(0, selection.x), top = std::max(0, selection.y);
    // A selection at x = -20, 100 wide, in a view 60 wide gives left 0 and right 60, so the width
    // is 60, not 100.
    double right = std::min<double>(selection.x + selection.width, std::max(0, visible.width));
    double bottom = std::min<double>(selection.y + selection.height, std::max(0, visible.height));
    // A selection wholly outside the view would come out negative: left 700 and right 600 give
    // -100, which becomes 0. The tiny threshold also turns rounding leftovers into 0.
    double width = right - left <= std::ldexp(1.0, -20) ? 0 : right - left;
    double height = bottom - top <= std::ldexp(1.0, -20) ? 0 : bottom - top;
    // Set before the handler is asked, since HideQuickMenu returns at once without it and a
    // refused menu would then get no dismissal call.
    quick_menu_shown_ = true;
    bool accepted = handler->RunQuickMenu(browser, frame,
                                          CefPoint(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top))),
                                          CefSize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))),
                                          flags, callback);
    if (accepted) {
        LOG(DEBUG) << "Show Handle Quick Menu Success";
        menu_showing_ = true;
        return true;
    }
    // A refusal still ends in OnQuickMenuDismissed, and both menu flags are false afterwards.
    HideQuickMenu(handler, browser, frame);
    return false;
}

void CefTouchSelectionControllerClientOSR::HideQuickMenu(CefRefPtr<CefContextMenuHandler> handler,
                                                         CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
{
    if (!quick_menu_shown_) return;
    // Cleared before the handler is told, so a hide made from within OnQuickMenuDismissed does not
    // notify it again.
    quick_menu_shown_ = false;
    if (handler) handler->OnQuickMenuDismissed(browser, frame);
    menu_showing_ = false;
}

// Each hook may be empty and is then skipped. Cases that return handle their event fully; the
// others fall to the move handling below the switch.
void CefTouchSelectionControllerClientOSR::OnSelectionEvent(int event)
{
    LOG(DEBUG) << "Selection Event Value = " << event;
    auto refresh = [&](bool full) {
        if (hooks_.refresh_handles) hooks_.refresh_handles(full);
    };
    auto update = [&] {
        if (hooks_.update_menu) hooks_.update_menu();
    };
    switch (event) {
        case 0:
            quick_menu_requested_ = true;
            refresh(false);
            update();
            return;
        case 2:
        case 8:
            // The request is dropped before update(), so the menu's update takes down what is
            // showing and starts no new one.
            quick_menu_requested_ = false;
            refresh(true);
            update();
            return;
        case 3:
        case 9:
            // A drag only sets the flag; while it is set, UpdateMenu schedules no menu and moves
            // just refresh the handles.
            handle_drag_ = true;
            return;
        case 4:
        case 10:
            handle_drag_ = false;
            return;
        case 5:
            // Showing the insertion handle opens a menu only if the page asked for one, and then
            // directly, without the delay that update() brings.
            quick_menu_requested_ = hooks_.context_menu_requested && hooks_.context_menu_requested();
            refresh(false);
            if (quick_menu_requested_ && hooks_.show_quick_menu) hooks_.show_quick_menu();
            return;
        case 7: {
            // A tap on the insertion handle toggles the menu: a first tap requests it through the
            // delayed update, the next hides it at once.
            bool was = quick_menu_requested_;
            quick_menu_requested_ = !was;
            if (was) {
                if (hooks_.hide_quick_menu) hooks_.hide_quick_menu();
                refresh(false);
            } else {
                update();
            }
            return;
        }
        default:
            break;
    }
    // Handle moves (1, 6 and the rest).
    if (!handle_drag_) {
        std::chrono::steady_clock::time_point now = clock_();
        auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_move_).count();
        // Stored even when the move is then ignored, so each gap runs from the previous move
        // outside a drag. Moves at 0, 50 and 250 ms have gaps of 50, which passes, and 200, which
        // is dropped with neither menu update nor handle refresh.
        last_move_ = now;
        LOG(DEBUG) << "Selection Handle Move Vaild Time = " << interval;
        if (interval >= 101 && interval <= 399) {
            LOG(DEBUG) << "Current Selection Handle Move Event Is Invalid";
            return;
        }
        update();
    }
    refresh(false);
}

// What the handler gets to answer the menu with. It may outlive the menu, so it locks the weak
// pointer for each answer and does nothing if the menu is gone.
class TouchSelectionMenu::Callback : public CefRunQuickMenuCallback {
public:
    explicit Callback(std::weak_ptr<TouchSelectionMenu> menu) : menu_(std::move(menu)) {}
    void Continue(int command_id, int) override
    {
        if (std::shared_ptr<TouchSelectionMenu> menu = menu_.lock()) menu->RunCommand(command_id);
    }
    void Cancel() override
    {
        if (std::shared_ptr<TouchSelectionMenu> menu = menu_.lock()) menu->Hide();
    }

private:
    std::weak_ptr<TouchSelectionMenu> menu_;
    IMPLEMENT_REFCOUNTING(Callback);
};

std::shared_ptr<TouchSelectionMenu> TouchSelectionMenu::Install(CefBrowserHostBase* host)
{
    if (!host) return nullptr;
    // The constructor is private, which rules out make_shared. The shared_ptr must exist before
    // the hooks, which need a weak pointer to it.
    std::shared_ptr<TouchSelectionMenu> menu(new TouchSelectionMenu(host));
    std::weak_ptr<TouchSelectionMenu> weak = menu;
    // The menu owns the client, which owns these hooks; a strong pointer in them would form a
    // cycle and the menu would never be freed.
    CefTouchSelectionControllerClientOSR::Hooks hooks;
    // The handles reach the host through the render handler with each report.
    hooks.update_menu = [weak] {
        if (std::shared_ptr<TouchSelectionMenu> m = weak.lock()) m->UpdateMenu();
    };
    hooks.show_quick_menu = [weak] {
        if (std::shared_ptr<TouchSelectionMenu> m = weak.lock()) m->Show();
    };
    hooks.hide_quick_menu = [weak] {
        if (std::shared_ptr<TouchSelectionMenu> m = weak.lock()) m->Hide();
    };
    hooks.context_menu_requested = [weak] {
        std::shared_ptr<TouchSelectionMenu> m = weak.lock();
        return m && m->host_->context_menu_requested();
    };
    menu->client_ = std::make_unique<CefTouchSelectionControllerClientOSR>(hooks);
    // Registered last, because OnEvent uses client_ without a check.
    host->SetTouchSelectionObserver([weak](int event, const cef_kit::SelectionBounds& bounds) {
        if (std::shared_ptr<TouchSelectionMenu> m = weak.lock()) m->OnEvent(event, bounds);
    });
    return menu;
}

CefTouchSelectionControllerClientOSR::FieldState TouchSelectionMenu::Field(const cef_kit::SelectionBounds& bounds)
{
    CefTouchSelectionControllerClientOSR::FieldState field;
    field.input_type = bounds.input_type;
    // CefString gives UTF-8; the command checks only ask whether these strings are empty.
    field.selection = CefString(bounds.selected).ToString();
    field.field_text = CefString(bounds.field_text).ToString();
    return field;
}

CefRefPtr<CefContextMenuHandler> TouchSelectionMenu::Handler() const
{
    CefRefPtr<CefClient> client = host_->GetClient();
    return client ? client->GetContextMenuHandler() : nullptr;
}

void TouchSelectionMenu::OnEvent(int event, const cef_kit::SelectionBounds& bounds)
{
    // Stored first, since the hooks called during OnSelectionEvent read bounds_ to decide on the
    // menu and place it.
    bounds_ = bounds;
    client_->OnSelectionEvent(event);
}

void TouchSelectionMenu::UpdateMenu()
{
    if (client_->quick_menu_shown()) Hide();
    // Raised before the early return, so a call that schedules nothing still cancels a waiting
    // show: a task posted at 4 finds 5 and does nothing.
    ++timer_;
    // The kit's rule: a requested menu over handles that show, not while one
    // is dragged.
    if (!client_->quick_menu_requested() || client_->handle_drag_in_progress() ||
        bounds_.kind == cef_kit::SelectionBounds::kNone) {
        return;
    }
    uint64_t mine = timer_;
    std::weak_ptr<TouchSelectionMenu> weak = shared_from_this();
    // Quick successive updates each post a task, but only the last one's number still matches, so
    // the menu appears once, after the events settle.
    CefPostDelayedTask(TID_UI, CefCreateClosureTask([weak, mine] {
                           std::shared_ptr<TouchSelectionMenu> m = weak.lock();
                           if (m && m->timer_ == mine) m->Show();
                       }),
                       kShowDelayMs);
}

void TouchSelectionMenu::Show()
{
    CefRefPtr<CefContextMenuHandler> handler = Handler();
    CefRefPtr<CefBrowser> browser = host_->GetBrowser();
    if (!handler || !browser) return;
    ui::ClipboardMIVO clipboard;
    // Borrows the local clipboard by reference, so it must not be kept past this call.
    auto formats = [&clipboard](const std::string& mime) {
        return clipboard.IsFormatAvailable(mime, ui::ClipboardBuffer::kCopyPaste);
    };
    int flags = CefTouchSelectionControllerClientOSR::MenuFlags(Field(bounds_), formats);
    CefRect view;
    if (CefRefPtr<CefClient> client = host_->GetClient()) {
        // With no render handler the view stays empty and the clipping leaves the menu a zero
        // size.
        if (CefRefPtr<CefRenderHandler> render = client->GetRenderHandler()) render->GetViewRect(browser, view);
    }
    // The host places the menu in the view's device pixels; the selection
    // is in the page's, the view rectangle in device-independent ones.
    double ratio = host_->device_scale_factor() > 0 ? host_->device_scale_factor() : 1.0;
    // The selection also takes the page zoom, the view does not. At scale 2 and zoom 1.5 a page x
    // of 10 becomes 30, while a view width of 400 becomes 800. A scale of 0 or less counts as 1.
    double page_ratio = ratio * host_->host_zoom_factor();
    CefRect page = bounds_.Rect();
    auto scaled = [](int v, double by) { return static_cast<int>(std::lround(v * by)); };
    CefRect selection(scaled(page.x, page_ratio), scaled(page.y, page_ratio), scaled(page.width, page_ratio),
                      scaled(page.height, page_ratio));
    CefSize visible(scaled(view.width, ratio), scaled(view.height, ratio));
    if (client_->ShowQuickMenu(handler, browser, browser->GetFocusedFrame(), selection, visible, flags,
                               new Callback(weak_from_this()))) {
        // Only an accepted menu uses up the page's request; a refused one leaves it set.
        host_->set_touch_selection_menu_showing(true);
        host_->set_context_menu_requested(false);
    }
}

void TouchSelectionMenu::Hide()
{
    CefRefPtr<CefBrowser> browser = host_->GetBrowser();
    client_->HideQuickMenu(Handler(), browser, browser ? browser->GetFocusedFrame() : nullptr);
    // Copied from the client even when nothing was up to hide, which keeps the host's flag in step
    // with the client's.
    host_->set_touch_selection_menu_showing(client_->menu_showing());
}

void TouchSelectionMenu::RunCommand(int command)
{
    CefRefPtr<CefBrowser> browser = host_->GetBrowser();
    // Taken before Hide, so a focus change caused by the dismissal does not send the command to
    // another frame.
    CefRefPtr<CefFrame> frame = browser ? browser->GetFocusedFrame() : nullptr;
    Hide();
    if (!frame) return;
    // These are CEF's menu ids, not the flag bits from MenuFlags. For an id without a case the
    // menu is already hidden and only a warning is logged.
    switch (command) {
        case MENU_ID_CUT: frame->Cut(); break;
        case MENU_ID_COPY: frame->Copy(); break;
        case MENU_ID_PASTE: frame->Paste(); break;
        case MENU_ID_SELECT_ALL: frame->SelectAll(); break;
        default: LOG(WARNING) << "quick menu command " << command << " is not run here"; break;
    }
}

}  // namespace Pexa
}  // namespace MIVO
