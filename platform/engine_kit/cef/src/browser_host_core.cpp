/*
 * Drives one page over the DevTools protocol and presents it to the client as a CEF browser host.
 * Attach or AttachPopup obtains a target and its session, SetUpSession prepares the page, and
 * commands then go out through Call, which blocks, or through Send and SendCounted, which do not.
 * OnProtocolEvent takes the events coming back and turns them into calls on the client's handlers.
 * Replies to Send are posted to the UI thread, while counted answers are tallied where they
 * arrive, because the UI thread may itself be waiting for them in WaitForDocumentCommands. The
 * flags closed_ and lost_ end the traffic, and the history kept from the last commit spares the UI
 * thread further blocking reads.
 */
#include "kit/browser_host_core.h"

#include "base/time.h"
#include "kit/device_emulation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

#include "base/logging.h"
#include "components/zoom/zoom_event_manager.h"
#include "include/cef_task.h"
#include "content/browser/navigation_controller.h"
#include "content/frame_decoder.h"
#include "content/browser/host_zoom_map.h"
#include "content/storage_partition.h"
#include "src/browser_objects.h"
#include "kit/kit.h"
#include "kit/page_bridge.h"
#include "kit/page_security.h"
#include "kit/permission_driver.h"
#include "src/kit_context.h"
#include "src/screencast.h"
#include "url/gurl.h"
#include "url/scheme_url_map.h"

using devtools::Json;
using devtools::Message;
using devtools::Reply;

namespace {

// A snapshot of one history entry. url_ is the address to display and may differ from original_,
// the address the history reported. Only GetVisibleNavigationEntry passes a host, so entries
// handed out by GetNavigationEntries answer null for the SSL status.
class NavigationEntryImpl : public CefNavigationEntry {
public:
    NavigationEntryImpl(std::string url, std::string original, std::string title, int transition, int status,
                        CefRefPtr<CefBrowserHostCore> host = nullptr)
        : url_(std::move(url)), original_(std::move(original)), title_(std::move(title)), transition_(transition),
          status_(status), host_(std::move(host))
    {
    }
    // Read when asked: the certificate chain takes a round trip to the browser.
    CefRefPtr<CefSSLStatus> GetSSLStatus() override { return host_ ? host_->GetVisibleSSLStatus() : nullptr; }
    bool IsValid() override { return true; }
    CefString GetURL() override { return url_; }
    CefString GetDisplayURL() override { return url_; }
    CefString GetOriginalURL() override { return original_; }
    CefString GetTitle() override { return title_; }
    int GetTransitionType() override { return transition_; }
    // An entry keeps no record of a form post; Reload learns of one from the history's transition
    // type instead.
    bool HasPostData() override { return false; }
    int GetHttpStatusCode() override { return status_; }

private:
    std::string url_, original_, title_;
    int transition_, status_;
    CefRefPtr<CefBrowserHostCore> host_;  // the visible entry's, for its connection
    IMPLEMENT_REFCOUNTING(NavigationEntryImpl);
};

// Guards g_chooser_resolver, which may be replaced while a chooser is open. Continue copies the
// resolver under this lock and calls the copy after releasing it, so a slow resolver holds up
// nobody who wants to set a new one.
std::mutex g_chooser_mutex;
// Maps a path the client chose to a real path and the name the page should see. While it is empty,
// or when it returns false for a path, that path goes to the page as it is.
cef_kit::FileChooserResolver g_chooser_resolver;

// Carries the client's choice back to the input element that opened the chooser. Clearing host_
// makes it work once: a second Continue, or one after Cancel, returns at once, and the browser is
// no longer held by a callback the client may keep.
class FileChooserCallback : public CefFileDialogCallback {
public:
    FileChooserCallback(CefRefPtr<CefBrowserHostCore> host, int backend_node) : host_(host), node_(backend_node) {}
    void Continue(const std::vector<CefString>& file_paths) override
    {
        if (!host_) return;
        cef_kit::FileChooserResolver resolver;
        {
            std::lock_guard<std::mutex> lock(g_chooser_mutex);
            resolver = g_chooser_resolver;
        }
        // files and names stay the same length, index by index. If two files are picked and only
        // the first resolves, to /a/1 under the name x.txt, files holds /a/1 and the second path,
        // and names holds x.txt and an empty string, which later means the file keeps its own
        // name.
        Json files = Json::array();
        std::vector<std::string> names;
        bool renamed = false;
        for (const CefString& f : file_paths) {
            std::string real, name;
            if (resolver && resolver(f.ToString(), &real, &name)) {
                files.push_back(real);
                names.push_back(name);
                renamed = true;
            } else {
                files.push_back(f.ToString());
                names.push_back("");
            }
        }
        if (renamed) {
            // One renamed file sends the whole list this way, because DOM.setFileInputFiles takes
            // paths and has no field for names.
            host_->SetRenamedInputFiles(node_, files, names);
        } else if (!files.empty()) {
            // Reached only with at least one file: an empty choice sends no command, so the input
            // is left as it was.
            host_->Send("DOM.setFileInputFiles", {{"files", files}, {"backendNodeId", node_}});
        }
        host_ = nullptr;
    }
    void Cancel() override { host_ = nullptr; }

private:
    CefRefPtr<CefBrowserHostCore> host_;
    int node_;
    IMPLEMENT_REFCOUNTING(FileChooserCallback);
};

// Answers the page's open JavaScript dialog. The page's script stands still until the answer goes
// out, and done_ lets only the first one through, since a second command would find no dialog or
// hit a later one.
class DialogCallback : public CefJSDialogCallback {
public:
    explicit DialogCallback(CefRefPtr<CefBrowserHostCore> host) : host_(host) {}
    void Continue(bool success, const CefString& user_input) override
    {
        if (done_ || !host_) return;
        done_ = true;
        host_->Send("Page.handleJavaScriptDialog", {{"accept", success}, {"promptText", user_input.ToString()}});
        host_ = nullptr;
    }

private:
    bool done_ = false;
    CefRefPtr<CefBrowserHostCore> host_;
    IMPLEMENT_REFCOUNTING(DialogCallback);
};

// Translates CEF's event flags to the protocol's modifier bits. Control and shift together give 2
// | 8 = 10; flags without a line here, such as held mouse buttons, are dropped.
int CdpModifiers(uint32_t flags)
{
    int m = 0;
    if (flags & EVENTFLAG_ALT_DOWN) m |= 1;
    if (flags & EVENTFLAG_CONTROL_DOWN) m |= 2;
    if (flags & EVENTFLAG_COMMAND_DOWN) m |= 4;
    if (flags & EVENTFLAG_SHIFT_DOWN) m |= 8;
    return m;
}

// The page's KeyboardEvent.key: the character a key types, else the key's name.
std::string DomKey(const CefKeyEvent& event)
{
    // Named keys are matched by key code before the character is looked at, because some of them
    // also type a control character (Tab is 9, Enter is 13) that the test further down turns away.
    switch (event.windows_key_code) {
        case 8: return "Backspace";
        case 9: return "Tab";
        case 13: return "Enter";
        case 16: return "Shift";
        case 17: return "Control";
        case 18: return "Alt";
        case 27: return "Escape";
        case 33: return "PageUp";
        case 34: return "PageDown";
        case 35: return "End";
        case 36: return "Home";
        case 37: return "ArrowLeft";
        case 38: return "ArrowUp";
        case 39: return "ArrowRight";
        case 40: return "ArrowDown";
        case 46: return "Delete";
        // 229 is the code a key carries while an input method is processing it.
        case 229: return "Process";
        default: break;
    }
    // Control characters and DEL (0x7F) yield an empty string, and SendKeyEvent then leaves the
    // key field out altogether.
    char16_t c = event.character;
    if (c >= 0x20 && c != 0x7F) return CefString(std::u16string(1, c)).ToString();
    return "";
}

// The buttons held during a move (the protocol's bits: left 1, right 2, middle 4).
int HeldButtons(uint32_t flags)
{
    int buttons = 0;
    if (flags & EVENTFLAG_LEFT_MOUSE_BUTTON) buttons |= 1;
    if (flags & EVENTFLAG_RIGHT_MOUSE_BUTTON) buttons |= 2;
    if (flags & EVENTFLAG_MIDDLE_MOUSE_BUTTON) buttons |= 4;
    return buttons;
}

// Any type other than middle and right falls to left, so the protocol gets a button name it knows.
const char* ButtonName(CefMouseButtonType type)
{
    switch (type) {
        case MBT_MIDDLE: return "middle";
        case MBT_RIGHT: return "right";
        default: return "left";
    }
}

// The browser's "net::ERR_..." texts as framework error codes.
cef_errorcode_t ErrorCodeOf(const std::string& text)
{
    // Matched by exact text, first hit first. A text not listed becomes ERR_FAILED, so an error
    // that other code tests for must be in the table: ReportRequestEvent looks for ERR_ABORTED,
    // and CertificateErrorOf needs the certificate names to tell them apart.
    static const struct {
        const char* name;
        cef_errorcode_t code;
    } kCodes[] = {
        {"net::ERR_ABORTED", ERR_ABORTED},
        {"net::ERR_NAME_NOT_RESOLVED", ERR_NAME_NOT_RESOLVED},
        {"net::ERR_CONNECTION_REFUSED", ERR_CONNECTION_REFUSED},
        {"net::ERR_CONNECTION_RESET", ERR_CONNECTION_RESET},
        {"net::ERR_CONNECTION_CLOSED", ERR_CONNECTION_CLOSED},
        {"net::ERR_CONNECTION_FAILED", ERR_CONNECTION_FAILED},
        {"net::ERR_INTERNET_DISCONNECTED", ERR_INTERNET_DISCONNECTED},
        {"net::ERR_ADDRESS_UNREACHABLE", ERR_ADDRESS_UNREACHABLE},
        {"net::ERR_TIMED_OUT", ERR_TIMED_OUT},
        {"net::ERR_FILE_NOT_FOUND", ERR_FILE_NOT_FOUND},
        {"net::ERR_ACCESS_DENIED", ERR_ACCESS_DENIED},
        {"net::ERR_BLOCKED_BY_CLIENT", ERR_BLOCKED_BY_CLIENT},
        {"net::ERR_INVALID_URL", ERR_INVALID_URL},
        {"net::ERR_UNKNOWN_URL_SCHEME", ERR_UNKNOWN_URL_SCHEME},
        {"net::ERR_CERT_INVALID", ERR_CERT_INVALID},
        {"net::ERR_CERT_COMMON_NAME_INVALID", ERR_CERT_COMMON_NAME_INVALID},
        {"net::ERR_CERT_DATE_INVALID", ERR_CERT_DATE_INVALID},
        {"net::ERR_CERT_AUTHORITY_INVALID", ERR_CERT_AUTHORITY_INVALID},
        {"net::ERR_CERT_CONTAINS_ERRORS", ERR_CERT_CONTAINS_ERRORS},
        {"net::ERR_CERT_WEAK_SIGNATURE_ALGORITHM", ERR_CERT_WEAK_SIGNATURE_ALGORITHM},
        {"net::ERR_CERT_SYMANTEC_LEGACY", ERR_CERT_SYMANTEC_LEGACY},
        {"net::ERR_CERT_KNOWN_INTERCEPTION_BLOCKED", ERR_CERT_KNOWN_INTERCEPTION_BLOCKED},
        {"net::ERR_CONNECTION_CLOSED", ERR_CONNECTION_CLOSED},
        {"net::ERR_CONNECTION_RESET", ERR_CONNECTION_RESET},
        {"net::ERR_CONNECTION_FAILED", ERR_CONNECTION_FAILED},
        {"net::ERR_INTERNET_DISCONNECTED", ERR_INTERNET_DISCONNECTED},
        {"net::ERR_ADDRESS_UNREACHABLE", ERR_ADDRESS_UNREACHABLE},
        {"net::ERR_TIMED_OUT", ERR_TIMED_OUT},
        {"net::ERR_FILE_NOT_FOUND", ERR_FILE_NOT_FOUND},
    };
    for (const auto& c : kCodes) {
        if (text == c.name) return c.code;
    }
    return ERR_FAILED;
}

// The history entry's transition ("reload" is 8).
cef_transition_type_t TransitionOf(const std::string& type)
{
    if (type == "link") return TT_LINK;
    if (type == "reload") return TT_RELOAD;
    if (type == "form_submit") return TT_FORM_SUBMIT;
    if (type == "back_forward") return static_cast<cef_transition_type_t>(TT_EXPLICIT | TT_FORWARD_BACK_FLAG);
    // Types without a line above count as explicit navigations, and so does the empty type that is
    // left when the history could not be read.
    return TT_EXPLICIT;
}

// Makes a JavaScript string literal by JSON quoting, so quotes and backslashes in the text cannot
// end the literal early. Invalid UTF-8 is replaced; with the default handler dump would throw on
// it.
std::string JsString(const std::string& s) { return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace); }

// Whether a history of count entries, at current (-1: none read), has an
// entry steps away from it.
bool HasEntryAt(int current, size_t count, int steps)
{
    // With current 2 of count 3, one step back targets 1 and exists, while one step forward
    // targets 3 and does not. The test on current is needed besides the one on target: an unread
    // history at -1 would otherwise reach 0 with one step forward.
    int target = current + steps;
    return current >= 0 && steps != 0 && target >= 0 && target < static_cast<int>(count);
}

}  // namespace

// Creates no page yet; that is left to Attach or AttachPopup. Without a kit context the identifier
// is 0, and a missing request context is replaced by the global one, so popups opened from here
// inherit a context that is set.
CefBrowserHostCore::CefBrowserHostCore(const CreateParams& params)
    : client_(params.client), settings_(params.settings), request_context_(params.request_context)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    identifier_ = c ? c->NextBrowserId() : 0;
    if (!request_context_) request_context_ = CefRequestContext::GetGlobalContext();
    navigation_controller_.reset(new content::NavigationController(this));
}

CefBrowserHostCore::~CefBrowserHostCore() = default;

CefRefPtr<CefFrame> CefBrowserHostCore::main_frame() const { return frame_; }

CefRefPtr<CefRenderHandler> CefBrowserHostCore::render_handler() const
{
    return client_ ? client_->GetRenderHandler() : nullptr;
}

// Sends a command to the page's session and blocks the calling thread until the reply is there.
// For a closed or lost page the reply is a failed one made here, so callers test ok and need no
// check of their own beforehand.
Reply CefBrowserHostCore::Call(const std::string& method, Json params)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    if (closed_ || lost_ || !c || !c->connection()) {
        Reply r;
        r.error = "browser closed";
        return r;
    }
    NoteHistoryCommand(method);
    return c->connection()->Call(method, std::move(params), session_id_);
}

void CefBrowserHostCore::NoteHistoryCommand(const std::string& method)
{
    // These change the entries or their current index without a commit
    // of their own before the page's next stop. A new navigation or a
    // reload changes neither before its commit, which reads them.
    if (method == "Page.navigateToHistoryEntry" || method == "Page.resetNavigationHistory") {
        SetHistoryFresh(false);
    }
}

// Returns the context if a command can be sent now, else null. In the null case on_reply has
// already run, on the caller's own stack, with a failed reply, so a callback must cope with being
// called before Send returns.
cef_kit::Context* CefBrowserHostCore::ConnectedContext(const std::function<void(Reply)>& on_reply)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    if (!closed_ && !lost_ && c && c->connection()) return c;
    if (on_reply) {
        Reply r;
        r.error = "browser closed";
        on_reply(std::move(r));
    }
    return nullptr;
}

// Sends without waiting; on_reply runs later as a UI task. The callback holds a reference to this
// host, which therefore outlives the reply, but the page may have closed in between, so a callback
// that touches the page tests closed_, as the one in Navigate does.
void CefBrowserHostCore::Send(const std::string& method, Json params, std::function<void(Reply)> on_reply)
{
    cef_kit::Context* c = ConnectedContext(on_reply);
    if (!c) return;
    NoteHistoryCommand(method);
    // A load must not overtake the set-up. A screencast still waiting for its start is started
    // first, and the counted commands are waited for, so that the next document loads under their
    // effect. This can block the caller for up to 30 seconds.
    if (method == "Page.navigate" || method == "Page.reload" || method == "Page.navigateToHistoryEntry") {
        StartPendingScreencast();
        WaitForDocumentCommands();
    }
    devtools::ReplyCallback callback;
    if (on_reply) {
        CefRefPtr<CefBrowserHostCore> self(this);
        callback = [self, on_reply](Reply r) {
            // The shared pointer lets the posted closure be copied while the reply itself is moved
            // on into on_reply. If the context is gone by now, the reply is dropped and on_reply
            // is not called.
            auto shared = std::make_shared<Reply>(std::move(r));
            cef_kit::Context* ctx = cef_kit::Context::Get();
            if (ctx) ctx->PostUi([self, on_reply, shared] { on_reply(std::move(*shared)); });
        };
    }
    c->connection()->Send(method, std::move(params), session_id_, std::move(callback));
}

// For commands that have to be in force before the next document loads. Each is counted, and the
// next navigation or reload sent through Send waits for its answer. False means that nothing was
// sent or counted.
bool CefBrowserHostCore::SendForNextDocument(const std::string& method, Json params,
                                             std::function<void(Reply)> on_reply)
{
    return SendCounted(method, std::move(params), nullptr, std::move(on_reply));
}

// on_answer runs under the commands' mutex and before the count drops, so what it stores is in
// place when the waiting thread wakes; it must neither lock that mutex again nor wait for the
// count. on_reply comes as a later UI task and may run only after the waiter has gone on, so no
// one may rely on its effects there.
bool CefBrowserHostCore::SendCounted(const std::string& method, Json params,
                                     std::function<void(const Reply&, DocumentCommands&)> on_answer,
                                     std::function<void(Reply)> on_reply)
{
    cef_kit::Context* c = ConnectedContext(on_reply);
    if (!c) return false;
    std::shared_ptr<DocumentCommands> commands = document_commands_;
    {
        // Raised before the command is sent: a quick answer would otherwise lower the count first,
        // and a waiter could see a number that matches no command.
        std::lock_guard<std::mutex> lock(commands->mutex);
        ++commands->unanswered;
    }
    CefRefPtr<CefBrowserHostCore> self(this);
    // The answer is counted on the IO thread: the UI thread may be waiting.
    c->connection()->SendAwaited(
        method, std::move(params), session_id_, [self, commands, on_answer, on_reply](Reply r) {
            {
                std::lock_guard<std::mutex> lock(commands->mutex);
                if (on_answer) on_answer(r, *commands);
                --commands->unanswered;
            }
            // Notified after the lock is released, so the woken thread does not run straight into
            // a mutex that is still held.
            commands->answered.notify_all();
            if (!on_reply) return;
            auto shared = std::make_shared<Reply>(std::move(r));
            cef_kit::Context* ctx = cef_kit::Context::Get();
            if (ctx) ctx->PostUi([self, on_reply, shared] { on_reply(std::move(*shared)); });
        });
    return true;
}

// Blocks until the counted commands are answered, and returns at once when there are none. The
// limit of 30 seconds means that a command whose answer never comes delays a load but does not
// prevent it.
void CefBrowserHostCore::WaitForDocumentCommands()
{
    std::shared_ptr<DocumentCommands> commands = document_commands_;
    std::unique_lock<std::mutex> lock(commands->mutex);
    if (!commands->answered.wait_for(lock, std::chrono::seconds(30), [&] { return commands->unanswered == 0; })) {
        LOG(WARNING) << commands->unanswered << " command(s) for the next document unanswered: it goes on without";
    }
}

// Asks the client for its scale and view rectangle. The browser and frame objects are made here on
// first use, since the render handler's calls take the browser. Without a render handler the view
// is 800 x 600, an empty rectangle is raised to 1 x 1, and a scale that is missing or not positive
// leaves the previous one in force. The result is true on every path.
bool CefBrowserHostCore::ReadView(CefRect* view)
{
    CefRefPtr<CefRenderHandler> render = render_handler();
    if (!browser_) browser_ = new cef_kit::KitBrowser(this);
    if (!frame_) frame_ = new cef_kit::KitFrame(this);
    CefScreenInfo screen;
    if (render && render->GetScreenInfo(browser_, screen) && screen.device_scale_factor > 0) {
        device_scale_factor_ = screen.device_scale_factor;
    }
    *view = CefRect(0, 0, 800, 600);
    if (render) render->GetViewRect(browser_, *view);
    view->width = std::max(1, view->width);
    view->height = std::max(1, view->height);
    return true;
}

// Creates a page, attaches to it and loads url if there is one. The page starts as about:blank and
// goes to the real address only after SetUpSession, so that the overrides and scripts apply to the
// first real document. A failure leaves the host closed and returns false.
bool CefBrowserHostCore::Attach(const std::string& browser_context_id, const std::string& url)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    CefRect view;
    // Comes before the connection, because EnsureConnection is given the view's size and scale.
    ReadView(&view);
    devtools::Connection* connection = c ? c->EnsureConnection(device_scale_factor_, view.width, view.height) : nullptr;
    if (!connection) {
        closed_ = true;
        return false;
    }
    Json create = {{"url", "about:blank"}, {"width", view.width}, {"height", view.height}};
    if (!browser_context_id.empty()) create["browserContextId"] = browser_context_id;
    if (c->settings().begin_frame_control) create["enableBeginFrameControl"] = true;
    Reply target = connection->Call("Target.createTarget", create);
    if (!target.ok) {
        LOG(ERROR) << "cannot create a page: " << target.error;
        closed_ = true;
        return false;
    }
    target_id_ = target.result.value("targetId", "");
    // With flatten the page gets a session id on the connection already open; Call and Send pass
    // that id along with each command.
    Reply attached = connection->Call("Target.attachToTarget", {{"targetId", target_id_}, {"flatten", true}});
    if (!attached.ok) {
        LOG(ERROR) << "cannot attach to the page: " << attached.error;
        // The target has to be closed here: once closed_ is set, Close returns early and would
        // leave the page behind with no owner.
        connection->Send("Target.closeTarget", {{"targetId", target_id_}}, "", nullptr);
        closed_ = true;
        return false;
    }
    session_id_ = attached.result.value("sessionId", "");
    if (!SetUpSession(browser_context_id)) return false;
    // closed_ is tested again because SetUpSession calls the client's OnAfterCreated, which may
    // have closed the page.
    if (!url.empty() && !closed_) Navigate(url);
    return !closed_;
}

// Takes over a window that the page opened itself, so the target exists already and no URL is
// loaded from here. On failure only this host is marked closed; AdoptPopup, the caller, closes the
// target and otherwise releases it for its first load.
bool CefBrowserHostCore::AttachPopup(const std::string& target_id, const std::string& browser_context_id)
{
    CefRect view;
    ReadView(&view);
    is_popup_ = true;
    target_id_ = target_id;
    cef_kit::Context* ctx = cef_kit::Context::Get();
    Reply attached = ctx && ctx->connection()
                         ? ctx->connection()->Call("Target.attachToTarget", {{"targetId", target_id_}, {"flatten", true}})
                         : Reply();
    if (!attached.ok) {
        LOG(ERROR) << "cannot attach to the popup: " << attached.error;
        closed_ = true;
        return false;
    }
    session_id_ = attached.result.value("sessionId", "");
    if (!SetUpSession(browser_context_id)) return false;
    // The URL it was opened with (it is held before its first load).
    Reply info = ctx->connection()->Call("Target.getTargetInfo", {{"targetId", target_id_}});
    if (info.ok && info.result.contains("targetInfo")) url_ = url::MapFromBrowser(info.result["targetInfo"].value("url", ""));
    cef_kit::Context* c = cef_kit::Context::Get();
    // Gives the window the size of the client's view in place of the one it was opened with.
    // window_id_ holds the id as JSON text, which is parsed back so that a number goes out as a
    // number. The reply is not waited for.
    if (!window_id_.empty() && c && c->connection()) {
        c->connection()->Send("Browser.setWindowBounds",
                              {{"windowId", Json::parse(window_id_, nullptr, false)},
                               {"bounds", {{"width", view.width}, {"height", view.height}}}},
                              "", nullptr);
    }
    return !closed_;
}

// Prepares an attached page, new or popup, in a fixed order: the domains are enabled and answered,
// the scripts, handlers and overrides go in, and only then does the client hear OnAfterCreated. It
// may close the page in that call, so the result is taken from closed_ at the very end. View size
// and scale are read afresh here.
bool CefBrowserHostCore::SetUpSession(const std::string& browser_context_id)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    devtools::Connection* connection = c ? c->connection() : nullptr;
    if (!connection) {
        closed_ = true;
        return false;
    }
    CefRect view;
    ReadView(&view);
    c->Register(this);
    for (const char* domain : {"Page.enable", "Runtime.enable", "Network.enable"}) {
        std::string name = domain;
        // The lambda gets its own copy of the name, as it runs long after the loop variable is
        // gone. A domain that fails to come up is logged and does not stop the set-up.
        SendForNextDocument(domain, Json::object(), [name](Reply r) {
            if (!r.ok) LOG(WARNING) << name << " failed: " << r.error;
        });
    }
    // Page.enable answers once the initial empty document is in, which
    // what follows reads (its history entry, its frame).
    WaitForDocumentCommands();
    // Sent now and not waited for here. Its answer can later serve the first loading events
    // without a blocking read, as long as the history has not changed since; SetUpHistoryStillGood
    // decides that.
    ReadSetUpHistory();
    Send("Page.setLifecycleEventsEnabled", {{"enabled", true}});
    // Certificate errors pause the request for the request handler's answer,
    // on this page only; without a handler the browser refuses them itself.
    if (client_ && client_->GetRequestHandler()) {
        Send("Security.enable");
        Send("Security.setOverrideCertificateErrors", {{"override", true}});
    }
    // File choosers come to the dialog handler instead of a window.
    Send("Page.setInterceptFileChooserDialog", {{"enabled", true}});
    // A drag the page starts is handed to the render handler.
    Send("Input.setInterceptDrags", {{"enabled", true}});
    InstallRenderShim();
    InstallPageRoleShim();
    cef_kit::AttachPageBridge(this);
    // Drags read the node under a press.
    Send("DOM.enable");
    Reply window = connection->Call("Browser.getWindowForTarget", {{"targetId", target_id_}});
    if (window.ok && window.result.contains("windowId")) window_id_ = window.result["windowId"].dump();
    if (std::fabs(device_scale_factor_ - c->browser_scale()) > 1e-6) {
        // Static, so the difference in ratio is logged once in the process and not again for each
        // page.
        static bool logged = false;
        if (!logged) {
            logged = true;
            LOG(INFO) << "view ratio " << device_scale_factor_ << " differs from the browser's "
                      << c->browser_scale() << "; laid out by emulation, frames scaled to device size";
        }
    }
    // Sends an override only when the view's ratio or the host zoom calls for one, so for most
    // views with the browser's own ratio this sends nothing.
    ApplyDeviceMetrics(view);
    cef_kit::SetPageBrowserContext(this, browser_context_id);
    cef_kit::ApplyCookieControls(this);
    cef_kit::InstallPermissionDriver(this, browser_context_id);
    cef_kit::UpdateInterception(this);
    cef_kit::EnableDownloads(this, browser_context_id);
    cef_kit::ApplyDeviceEmulation(this, browser_context_id);
    // Made before OnAfterCreated, because a client that resizes or hides the view inside that call
    // reaches the driver through ApplyViewSize or WasHidden.
    screencast_ = std::make_unique<cef_kit::ScreencastDriver>(this);
    // From here on Close reports OnBeforeClose. A page that failed earlier was never announced to
    // the client, so its end is not announced either.
    created_ = true;
    CefRefPtr<CefLifeSpanHandler> life = client_ ? client_->GetLifeSpanHandler() : nullptr;
    if (life) life->OnAfterCreated(browser_);
    if (!closed_ && !hidden_) {
        if (c->settings().begin_frame_control) {
            screencast_->Start();  // frames come when asked for; nothing to restart
        } else {
            // The screencast is started either by the task posted here or by the first navigation
            // passing through Send, whichever comes first. The flag ensures a single start, and
            // WasHidden clears it because it drives the screencast itself.
            screencast_start_pending_ = true;
            CefRefPtr<CefBrowserHostCore> self(this);
            c->PostUi([self] { self->StartPendingScreencast(); });
        }
    }
    return !closed_;
}

void CefBrowserHostCore::StartPendingScreencast()
{
    if (!screencast_start_pending_) return;
    // Cleared before the checks, so a start turned down here is not tried again later. A page
    // hidden by now gets its screencast from WasHidden when it is shown.
    screencast_start_pending_ = false;
    if (closed_ || lost_ || hidden_ || !screencast_) return;
    screencast_->Start();
}

namespace {

// The client's answer to a popup. done_ is atomic, so of two answers given on different threads
// only one goes through, and the decision itself is always carried out as a UI task. DecidePopup
// arms a Cancel on the same object, which makes silence a refusal.
class PopupWindowCallbackImpl : public CefPopupWindowCallback {
public:
    PopupWindowCallbackImpl(CefRefPtr<CefBrowserHostCore> opener, Json info, int disposition, bool gesture)
        : opener_(opener), info_(std::move(info)), disposition_(disposition), gesture_(gesture)
    {
    }
    void Continue() override
    {
        LOG(INFO) << "PopupWindowCallbackImpl Continue";
        Answer(true);
    }
    void Cancel() override
    {
        LOG(INFO) << "PopupWindowCallbackImpl Cancel";
        Answer(false);
    }

private:
    void Answer(bool open)
    {
        if (done_.exchange(true)) return;
        CefRefPtr<CefBrowserHostCore> opener = opener_;
        Json info = info_;
        int disposition = disposition_;
        bool gesture = gesture_;
        // The task holds its own reference to the opener. Dropping this one means that a client
        // which keeps the callback does not keep the opener alive with it.
        opener_ = nullptr;
        CefPostTask(TID_UI, [opener, info, disposition, gesture, open] {
            if (open) {
                opener->AdoptPopup(info, disposition, gesture);
            } else {
                opener->RefusePopup(info.value("targetId", ""));
            }
        });
    }
    std::atomic<bool> done_{false};
    CefRefPtr<CefBrowserHostCore> opener_;
    Json info_;
    int disposition_;
    bool gesture_;
    IMPLEMENT_REFCOUNTING(PopupWindowCallbackImpl);
};

}  // namespace

void CefBrowserHostCore::RefusePopup(const std::string& target_id)
{
    // Goes through the context and not through Send, because the opening page may be closed by now
    // and Send would refuse the command.
    cef_kit::Context* c = cef_kit::Context::Get();
    if (c) c->CloseTarget(target_id);
}

// Pairs a new window with the Page.windowOpen event that describes it; the two can arrive in
// either order. With the event already seen the popup is decided at once, otherwise it waits in
// created_popups_ until the event or the delay below takes it out. Targets that are not pages are
// ignored.
void CefBrowserHostCore::HandlePopupCreated(const Json& info)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    if (closed_ || lost_ || !c || !c->connection() || info.value("type", "") != "page") return;
    if (window_open_.seen) {
        DecidePopup(info);
        return;
    }
    // Page.windowOpen tells how the page asked; it may come after the
    // target. A window opened otherwise is decided without it.
    created_popups_.push_back(info);
    CefRefPtr<CefBrowserHostCore> self(this);
    std::string target_id = info.value("targetId", "");
    // If the event came in time, the entry has left the list and this task finds nothing to do. It
    // is erased before DecidePopup runs, since that calls the client, which may cause the list to
    // change while it is being walked.
    CefPostDelayedTask(TID_UI, CefCreateClosureTask([self, target_id] {
                           auto& list = self->created_popups_;
                           for (auto it = list.begin(); it != list.end(); ++it) {
                               if (it->value("targetId", "") != target_id) continue;
                               Json waiting = *it;
                               list.erase(it);
                               self->DecidePopup(waiting);
                               return;
                           }
                       }),
                       200);
}

void CefBrowserHostCore::DecidePopup(const Json& info)
{
    // Nobody is left to decide on a held window.
    if (closed_ || lost_) {
        LOG(INFO) << "not allow popup, cancel the popup";
        RefusePopup(info.value("targetId", ""));
        return;
    }
    // Without a windowOpen event the window counts as opened by a user gesture, as a new popup, at
    // the address its target reports. The gesture rule below therefore does not refuse it.
    bool gesture = window_open_.seen ? window_open_.gesture : true;
    int disposition = window_open_.seen ? window_open_.disposition : CEF_WOD_NEW_POPUP;
    std::string target_url = window_open_.seen ? window_open_.url : url::MapFromBrowser(info.value("url", ""));
    // Used up here: the record describes this one window, and left in place it would be taken for
    // the next popup's.
    window_open_ = WindowOpen();
    // A window opened without a gesture needs the setting to be explicitly enabled. The default
    // state refuses it just as the disabled one does.
    if (!gesture && settings_.javascript_open_windows != STATE_ENABLED) {
        LOG(INFO) << "javascript_can_open_windows_automatically false";
        RefusePopup(info.value("targetId", ""));
        return;
    }
    Json decided = info;
    decided["opened_url"] = target_url;
    CefRefPtr<PopupWindowCallbackImpl> callback = new PopupWindowCallbackImpl(this, decided, disposition, gesture);
    // Armed before the client is asked, so the held window is refused after half a second even if
    // the handler keeps the callback and never uses it. After an earlier Continue or Cancel this
    // call has no effect.
    CefPostDelayedTask(TID_UI, CefCreateClosureTask([callback] { callback->Cancel(); }), 500);
    CefRefPtr<CefLifeSpanHandler> life = client_ ? client_->GetLifeSpanHandler() : nullptr;
    // True from OnPreBeforePopup means go on, and so does having no life span handler. After false
    // nothing is called here: the decision stays with whoever holds the callback, until the time
    // limit.
    if (!life || life->OnPreBeforePopup(browser_, frame_, target_url, static_cast<cef_window_open_disposition_t>(disposition),
                                        gesture, callback.get())) {
        callback->Continue();
    }
}

// The second step, once the popup was agreed to: asks OnBeforePopup, which may change the client,
// settings and window info, and then builds a host around the target. A refusal or a failed set-up
// closes the target, so that it does not stay held with nobody to release it.
void CefBrowserHostCore::AdoptPopup(const Json& info, int disposition, bool user_gesture)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    if (!c || !c->connection()) return;
    std::string target_id = info.value("targetId", "");
    if (closed_ || lost_) {
        RefusePopup(target_id);
        return;
    }
    // The page may have moved on since it was created.
    Reply current = c->connection()->Call("Target.getTargetInfo", {{"targetId", target_id}});
    if (!current.ok) return;
    std::string target_url =
        current.result.contains("targetInfo") ? url::MapFromBrowser(current.result["targetInfo"].value("url", "")) : "";
    // The target may still report no address at this point, in which case the one recorded when
    // the popup was decided is used.
    if (target_url.empty()) target_url = info.value("opened_url", "");
    CefRefPtr<CefClient> client = client_;
    CefWindowInfo window;
    CefBrowserSettings settings = settings_;
    CefRefPtr<CefDictionaryValue> extra = CefDictionaryValue::Create();
    CefPopupFeatures features;
    bool no_script_access = false;
    CefRefPtr<CefLifeSpanHandler> life = client_ ? client_->GetLifeSpanHandler() : nullptr;
    // Here true means cancel the popup, the opposite of OnPreBeforePopup's true.
    if (life && life->OnBeforePopup(browser_, frame_, target_url, "", static_cast<cef_window_open_disposition_t>(disposition),
                                    user_gesture, features, window, client, settings, extra, &no_script_access)) {
        RefusePopup(target_id);
        return;
    }
    CreateParams params;
    params.client = client;
    params.settings = settings;
    params.request_context = request_context_;
    params.extra_info = extra;
    params.window_info = window;
    params.is_popup = true;
    CefRefPtr<CefBrowserHostCore> popup = c->CreateHost(params);
    // The popup runs in the opener's request context, and its browser context is derived from that
    // same one.
    if (!popup || !popup->AttachPopup(target_id, c->BrowserContextFor(request_context_))) {
        LOG(ERROR) << "popup could not be set up";
        RefusePopup(target_id);
        return;
    }
    // Set up before its first request: now it may load.
    popup->WaitForDocumentCommands();
    c->ReleaseHeldTarget(target_id);
}

// Starts a load in the main frame and returns without waiting for it to finish; progress and
// commit arrive as events. Errors reported from here carry the URL as the caller wrote it and not
// its mapped form.
void CefBrowserHostCore::Navigate(const std::string& url, const std::string& extra_headers,
                                  const std::vector<char>* post_data)
{
    if (closed_ || lost_) return;
    std::string mapped = url::MapToBrowser(url);
    CefRefPtr<CefLoadHandler> load = client_ ? client_->GetLoadHandler() : nullptr;
    if (mapped.empty()) {
        LOG(WARNING) << "URL cannot be loaded: " << url;
        if (load) load->OnLoadError(browser_, frame_, ERR_INVALID_URL, "net::ERR_INVALID_URL", url);
        return;
    }
    // Page.navigate has no fields for extra headers or a body, so the expected request is
    // registered with them beforehand. It must happen before the command is sent, or the request
    // could come first.
    if (!extra_headers.empty() || post_data) {
        cef_kit::ExpectNavigationRequest(this, mapped, extra_headers, post_data);
    }
    // Forgets the previous document's status. A document that gets no response would otherwise
    // finish with the old one, while 0 makes OnLoadEnd report 200.
    document_status_ = 0;
    CefRefPtr<CefBrowserHostCore> self(this);
    Send("Page.navigate", {{"url", mapped}}, [self, url](Reply r) {
        // A failed navigation can come with a reply that is itself ok and carries the reason in
        // errorText, so both places are read.
        std::string error = r.ok ? r.result.value("errorText", "") : r.error;
        if (error.empty() || self->closed_) return;
        // The document request's failure may have reported it already.
        std::string loader = r.ok ? r.result.value("loaderId", "") : "";
        if (!loader.empty() && loader == self->load_error_loader_) return;
        // ReportRequestEvent sees the same failure under the request id, which for a document
        // request equals the loader id. Whichever side comes first records the id, and the other
        // then stays silent, so the client hears of one error once.
        if (!loader.empty()) self->load_error_loader_ = loader;
        CefRefPtr<CefLoadHandler> handler = self->client_ ? self->client_->GetLoadHandler() : nullptr;
        if (handler) handler->OnLoadError(self->browser_, self->frame_, ErrorCodeOf(error), error, url);
    });
}

namespace {

// A certificate error the browser names (errorType); one the table lacks is
// still a certificate error.
cef_errorcode_t CertificateErrorOf(const std::string& type)
{
    // Certificate errors occupy the codes from -200 down to -299. A name the table lacks comes
    // back as ERR_FAILED, which is -2 and outside that range, and is turned into ERR_CERT_INVALID.
    cef_errorcode_t code = ErrorCodeOf("net::" + type);
    return code <= -200 && code > -300 ? code : ERR_CERT_INVALID;
}

// The request handler's answer to a certificate error; only the first call
// counts, and one never made cancels when the last reference goes.
class CertificateErrorCallback : public CefCallback {
public:
    CertificateErrorCallback(CefRefPtr<CefBrowserHostCore> host, int event_id, const std::string& request_id,
                             cef_errorcode_t code, const std::string& error, const std::string& url)
        : host_(host), event_id_(event_id), request_id_(request_id), code_(code), error_(error), url_(url)
    {
    }
    // Answer posts a task made of copies and never refers back to this object, which is why it can
    // be called during destruction. After an earlier answer it does nothing.
    ~CertificateErrorCallback() override { Answer(false); }
    void Continue() override { Answer(true); }
    void Cancel() override { Answer(false); }
    // True when nothing was answered yet; later answers are ignored.
    bool Disarm()
    {
        // Takes the answer away from the callback when the handler declines the error. The
        // destructor then posts nothing, and the caller can cancel directly without a second
        // answer following.
        if (done_.exchange(true)) return false;
        host_ = nullptr;
        return true;
    }

private:
    void Answer(bool proceed)
    {
        if (done_.exchange(true)) return;
        CefRefPtr<CefBrowserHostCore> host = host_;
        host_ = nullptr;
        int event_id = event_id_;
        cef_errorcode_t code = code_;
        std::string request_id = request_id_, error = error_, url = url_;
        CefPostTask(TID_UI, [host, event_id, request_id, proceed, code, error, url] {
            host->AnswerCertificateError(event_id, request_id, proceed, code, error, url);
        });
    }
    std::atomic<bool> done_{false};
    CefRefPtr<CefBrowserHostCore> host_;
    int event_id_;
    std::string request_id_;
    cef_errorcode_t code_;
    std::string error_, url_;
    IMPLEMENT_REFCOUNTING(CertificateErrorCallback);
};

}  // namespace

void CefBrowserHostCore::HandleCertificateError(const Json& p)
{
    int event_id = p.value("eventId", 0);
    std::string url = url::MapFromBrowser(p.value("requestURL", ""));
    std::string error = "net::" + p.value("errorType", "");
    // Only the main frame's own navigation is the client's to decide.
    std::string request_id;
    // The event names a URL but no request, so the request is looked up among the pending ones: a
    // document request in the main frame, whose frame id is the target id, with the same URL. If
    // several match, the last one visited is taken.
    for (const auto& r : requests_) {
        if (r.second.frame_id == target_id_ && r.second.type == "Document" && r.second.url == url) request_id = r.first;
    }
    CefRefPtr<CefRequestHandler> request = client_ ? client_->GetRequestHandler() : nullptr;
    if (request_id.empty() || !request) {
        LOG(INFO) << "certificate error of a subresource or subframe refused: " << error << " " << url;
        Send("Security.handleCertificateError", {{"eventId", event_id}, {"action", "cancel"}});
        return;
    }
    cef_errorcode_t code = CertificateErrorOf(p.value("errorType", ""));
    CefRefPtr<CertificateErrorCallback> callback =
        new CertificateErrorCallback(this, event_id, request_id, code, error, url);
    // True leaves the answer to the callback, now or at any later time. The local reference ends
    // here, so if the client kept none, the destructor cancels the request.
    if (request->OnCertificateError(browser_, code, url, nullptr, callback.get())) return;
    // Refused: cancelled here, unless answered already.
    if (callback->Disarm()) AnswerCertificateError(event_id, request_id, false, code, error, url);
}

void CefBrowserHostCore::AnswerCertificateError(int event_id, const std::string& request_id, bool proceed,
                                                cef_errorcode_t code, const std::string& error,
                                                const std::string& url)
{
    if (closed_ || lost_) return;
    if (proceed) {
        LOG(INFO) << "certificate error passed by the page's client: " << url;
        // Ids normally leave the set when their response arrives in NoteDocumentConnection. Those
        // whose response never comes would pile up, so the set is emptied once it holds more than
        // 64.
        if (proceeded_certificate_errors_.size() > 64) proceeded_certificate_errors_.clear();
        proceeded_certificate_errors_.insert(request_id);
        Send("Security.handleCertificateError", {{"eventId", event_id}, {"action", "continue"}});
        return;
    }
    LOG(INFO) << "certificate error not passed: " << error;
    Send("Security.handleCertificateError", {{"eventId", event_id}, {"action", "cancel"}});
    // A navigation that went on meanwhile owns the page now: no load error.
    if (requests_.find(request_id) == requests_.end() || request_id == load_error_loader_) return;
    // The browser fails a cancelled request as aborted, which is no error:
    // the certificate error is the load's, reported once.
    load_error_loader_ = request_id;
    CefRefPtr<CefLoadHandler> load = client_ ? client_->GetLoadHandler() : nullptr;
    if (load) load->OnLoadError(browser_, frame_, code, error, url);
}

// The central dispatch for the session's events. The page bridge, the navigation controller and
// the icon handling see an event first; after that one chain of cases applies where the first
// match wins, and what matches nothing goes to the service dispatcher. A client call made from
// here may close the page, which clears client_, browser_ and frame_, so code following such a
// call has to allow for that.
void CefBrowserHostCore::OnProtocolEvent(const Message& message)
{
    if (closed_ || lost_) return;
    cef_kit::OnPageBridgeEvent(this, message);
    navigation_controller_->OnProtocolEvent(message);
    HandleIconEvent(message);
    const std::string& m = message.method;
    const Json& p = message.body;
    // Handlers are looked up only for the events that call them: the many
    // events that need none pay nothing for them.
    auto load_handler = [this] { return client_ ? client_->GetLoadHandler() : nullptr; };
    auto display_handler = [this] { return client_ ? client_->GetDisplayHandler() : nullptr; };
    if (HandleScriptEvent(message)) {
        return;
    } else if (m == "Input.dragIntercepted") {
        HandleDragIntercepted(p);
    } else if (m == "Page.screencastFrame") {
        if (screencast_) screencast_->OnFrameEvent(p);
    } else if (m == "Page.frameStartedNavigating") {
        // The main frame's id equals the target id. This comparison is how the cases of this chain
        // tell the main frame from subframes.
        if (p.value("frameId", "") != target_id_) return;
        // A history navigation's entry is the current one from its start on;
        // any other keeps the entries as the last commit read them.
        static const std::set<std::string> kPlain = {"differentDocument", "sameDocument", "reload",
                                                     "reloadBypassingCache"};
        if (kPlain.count(p.value("navigationType", ""))) {
            // Remembered for the frameStartedLoading event that follows: OnLoadingStateChanged
            // would otherwise mark the kept history as out of date and read it again while the UI
            // thread waits.
            plain_navigation_started_ = true;
        } else {
            SetHistoryFresh(false);
        }
    } else if (m == "Page.frameStartedLoading" || m == "Page.frameStoppedLoading") {
        if (p.value("frameId", "") != target_id_) return;
        if (m == "Page.frameStartedLoading") {
            // Has to come first: ReportProgress drops a value no higher than the last one unless
            // that is 0, so after a finished load at 1.0 the new 0.1 would be lost.
            progress_ = 0;
            ReportProgress(0.1);
        }
        OnLoadingStateChanged(m == "Page.frameStartedLoading");
    } else if (m == "Page.frameNavigated") {
        const Json& frame = p.contains("frame") ? p["frame"] : Json::object();
        if (frame.contains("parentId")) {
            // A subframe's first document is its automatic load; later ones
            // are entries of their own.
            bool first = subframes_seen_.insert(frame.value("id", "")).second;
            // Keeps the set from growing without end on a long-lived page. After it is emptied, a
            // subframe seen before counts as new once more, and its next commit is reported as 5
            // instead of 4.
            if (subframes_seen_.size() > 4096) subframes_seen_.clear();
            std::string sub_url = url::MapFromBrowser(frame.value("url", "") + frame.value("urlFragment", ""));
            ReportCommit(nullptr, sub_url, false, false, first ? 5 : 4);
            return;
        }
        if (frame.value("id", "") != target_id_) return;
        // The protocol sends the fragment apart from the URL, so the two are joined again: /p with
        // the fragment #top becomes /p#top.
        url_ = url::MapFromBrowser(frame.value("url", "") + frame.value("urlFragment", ""));
        loader_id_ = frame.value("loaderId", "");
        // One history read a commit, for the entries too: the UI thread
        // waits for it.
        Reply read = CallNavigationHistory();
        navigation_controller_->OnMainFrameNavigated(loader_id_, url_, read);
        if (closed_) return;
        // The committed document's connection is the page's now (a page
        // restored from the back-forward cache keeps its loader's); one that
        // came without a response (about:blank) has none to show.
        auto known = std::find_if(document_connections_.begin(), document_connections_.end(),
                                  [&](const PageSecurity& page) { return page.loader_id == loader_id_; });
        if (known != document_connections_.end()) {
            visible_security_ = *known;
        } else {
            visible_security_ = PageSecurity();
            visible_security_.url = frame.value("url", "");
        }
        if (chooser_open_) {
            // The chooser's document is gone.
            chooser_open_ = false;
            CefRefPtr<CefPortPageHandler> page = client_ ? client_->GetPortPageHandler() : nullptr;
            if (page) page->OnDateTimeChooserClose();
        }
        // The new document runs in a live renderer, so a later crash is a new one and has to be
        // reported again.
        crash_reported_ = false;
        content::NoteStorageOrigin(request_context_, frame.value("url", ""));
        // Needs url_ to be the new address already, because the zoom level is looked up by it.
        ApplyHostZoom();
        CefRefPtr<CefLoadHandler> load = load_handler();
        if (CefRefPtr<CefDisplayHandler> display = display_handler()) display->OnAddressChange(browser_, frame_, url_);
        History h = HistoryFrom(read);
        std::string transition = h.current >= 0 && h.current < static_cast<int>(h.transitions.size())
                                     ? h.transitions[static_cast<size_t>(h.current)]
                                     : "";
        if (load) load->OnLoadStart(browser_, frame_, TransitionOf(transition));
        // DeliverFrame takes this up with the next frame and reports the page as visible; until
        // then the view may still show the previous page.
        visible_pending_url_ = url_;
        ReportProgress(0.3);
        // The history read above is handed on, which saves ReportCommit a second blocking read of
        // the same state.
        ReportCommit(frame_, url_, true, false, 0, &h);
        // A page restored from the back-forward cache fires no load event.
        if (load && p.value("type", "") == "BackForwardCacheRestore") {
            ReportProgress(1.0);
            load->OnLoadEnd(browser_, frame_, 200);
        }
    } else if (m == "Page.navigatedWithinDocument") {
        if (p.value("frameId", "") != target_id_) return;
        url_ = url::MapFromBrowser(p.value("url", ""));
        if (CefRefPtr<CefDisplayHandler> display = display_handler()) display->OnAddressChange(browser_, frame_, url_);
        // No history was read for this event, so ReportCommit reads it itself and the UI thread
        // waits for that.
        ReportCommit(frame_, url_, true, true);
    } else if (m == "Page.windowOpen") {
        // Kept until DecidePopup uses it, because the window's target may not have been announced
        // yet.
        window_open_.seen = true;
        window_open_.gesture = p.value("userGesture", false);
        // Without features of its own a window gets the browser's defaults.
        static const std::set<std::string> kDefaults = {"menubar", "toolbar", "status", "scrollbars", "resizable"};
        // The defaults are recognised by their names and their number. Exactly those five give a
        // foreground tab; a further entry such as width=300, or a list with one of the five
        // missing, makes it a popup. An event without any feature list gives a tab as well.
        bool features = false;
        if (p.contains("windowFeatures") && p["windowFeatures"].is_array()) {
            for (const Json& f : p["windowFeatures"]) {
                if (!f.is_string() || !kDefaults.count(f.get<std::string>())) features = true;
            }
            if (p["windowFeatures"].size() != kDefaults.size()) features = true;
        }
        window_open_.disposition = features ? CEF_WOD_NEW_POPUP : CEF_WOD_NEW_FOREGROUND_TAB;
        window_open_.url = url::MapFromBrowser(p.value("url", ""));
        // Windows already waiting are served in the order they were announced, one for each
        // windowOpen event, and the entry leaves the list before the client is asked.
        if (!created_popups_.empty()) {
            Json waiting = created_popups_.front();
            created_popups_.erase(created_popups_.begin());
            DecidePopup(waiting);
        }
    } else if (m == "Page.lifecycleEvent") {
        if (p.value("frameId", "") != target_id_) return;
        std::string name = p.value("name", "");
        double at = p.value("timestamp", 0.0);
        // The timestamps are in seconds, and init marks the start of the navigation. The start
        // goes to the client in microseconds and the paint as a delay in milliseconds: init at
        // 10.0 and paint at 10.25 give 10000000 and 250. A paint with no init before it is not
        // reported.
        if (name == "init") {
            navigation_start_s_ = at;
        } else if (name == "firstContentfulPaint" && navigation_start_s_ > 0) {
            CefRefPtr<CefLoadHandler> load = load_handler();
            if (load) {
                load->OnFirstContentfulPaint(static_cast<int64_t>(navigation_start_s_ * 1e6),
                                             static_cast<int64_t>((at - navigation_start_s_) * 1000));
            }
        }
    } else if (m == "Network.requestWillBeSent" || m == "Network.responseReceived" ||
               m == "Network.loadingFinished") {
        // Only the main frame's own document sets the status and the connection record. The
        // response of an image or an iframe must not change what OnLoadEnd and the visible entry
        // report.
        if (m == "Network.responseReceived" && p.value("type", "") == "Document" &&
            p.value("frameId", "") == target_id_ && p.contains("response")) {
            document_status_ = p["response"].value("status", 0);
            NoteDocumentConnection(p);
            if (p["response"].contains("headers")) {
                cef_kit::NoteDocumentResponse(p["response"].value("url", ""), p["response"]["headers"]);
            }
        }
        ReportRequestEvent(message);
    } else if (m == "Network.loadingFailed") {
        ReportRequestEvent(message);
    } else if (m == "Page.domContentEventFired") {
        RefreshTitle();
        ReportProgress(0.8);
    } else if (m == "Page.loadEventFired") {
        RefreshTitle();
        ReportProgress(1.0);
        if (CefRefPtr<CefLoadHandler> load = load_handler()) {
            load->OnLoadEnd(browser_, frame_, document_status_ > 0 ? document_status_ : 200);
        }
    } else if (m == "Page.javascriptDialogOpening") {
        HandleDialog(message);
    } else if (m == "Page.fileChooserOpened") {
        HandleFileChooser(p);
    } else if (m == "Security.certificateError") {
        HandleCertificateError(p);
    } else if (m == "Runtime.consoleAPICalled") {
        HandleConsole(message);
    } else if (m == "Inspector.targetCrashed") {
        ReportCrash("crashed");
    } else if (m == "Inspector.detached") {
        LOG(INFO) << "page detached: " << p.value("reason", "");
    } else {
        cef_kit::DispatchServiceEvent(this, message);
    }
}

void CefBrowserHostCore::OnTargetEvent(const Message& message)
{
    if (closed_) return;
    if (message.method == "Target.targetInfoChanged") {
        SetTitle(message.body["targetInfo"].value("title", ""));
    } else if (message.method == "Target.targetDestroyed" ||
               (message.method == "Target.detachedFromTarget" && message.body.value("sessionId", "") == session_id())) {
        // Another session leaving the page (a debugging client's) leaves it open.
        Close();
    } else if (message.method == "Target.targetCrashed") {
        ReportCrash(message.body.value("status", ""));
    }
}

// Finds out what kind of commit happened by comparing the history with the one kept from the
// commit before, and then keeps the new one. In the main frame an entry id seen before gives type
// 2 and a new one type 1; a subframe has the type its caller passes. The comparisons must stay
// ahead of the lines that overwrite history_ids_ and history_current_. Without a history argument
// it is read here, which blocks.
void CefBrowserHostCore::ReportCommit(CefRefPtr<CefFrame> frame, const std::string& url, bool main_frame,
                                      bool same_document, int subframe_type, const History* history)
{
    CefRefPtr<CefLoadHandler> load = client_ ? client_->GetLoadHandler() : nullptr;
    const History h = history ? *history : GetHistory();
    std::string transition = h.current >= 0 && h.current < static_cast<int>(h.transitions.size())
                                 ? h.transitions[static_cast<size_t>(h.current)]
                                 : "";
    int current_id = h.current >= 0 && h.current < static_cast<int>(h.ids.size()) ? h.ids[static_cast<size_t>(h.current)]
                                                                                   : 0;
    bool known = std::find(history_ids_.begin(), history_ids_.end(), current_id) != history_ids_.end();
    // A replacement brings a new id but changes neither the index nor the number of entries. Ids
    // 4, 7 at index 1 turning into 4, 9 at index 1 is one; turning into 4, 7, 9 at index 2 is a
    // new entry.
    bool replaced = !known && h.current == history_current_ && h.ids.size() == history_ids_.size() &&
                    !history_ids_.empty();
    int type = main_frame ? (known ? 2 : 1) : subframe_type;
    history_ids_ = h.ids;
    history_current_ = h.current;
    SetHistoryFresh(h.current >= 0);  // a failed read is no answer
    // A display address prepared for the next entry is used only if the commit is for the URL it
    // belongs to. The first new main-frame document drops it either way, so it cannot stick to a
    // later page.
    if (main_frame && !same_document && !known && !next_entry_display_.first.empty()) {
        if (url == next_entry_display_.first) entry_display_urls_[current_id] = next_entry_display_.second;
        next_entry_display_ = {};
    }
    LOG(INFO) << "load type = " << TransitionOf(transition);
    DidCommitNavigationEntry(current_id, transition == "reload", main_frame, same_document);
    // Closed in the course of the commit call above, so there is nothing left to report to, even
    // though load still holds the handler.
    if (closed_) return;
    if (!load) {
        LOG(ERROR) << (client_ ? "cef client handler is null" : "cef client is null");
        return;
    }
    load->OnRefreshAccessedHistory(browser_, frame, url, transition == "reload");
    if (closed_) return;
    load->OnNavigationEntryCommitted(new CefLoadCommittedDetails(url, type, main_frame, same_document, replaced));
}

// Progress only rises within a load: after 0.8 a late 0.3 is dropped, and so is a repeated 0.8. A
// stored 0, set when a load starts, lets the next value through.
void CefBrowserHostCore::ReportProgress(double progress)
{
    if (progress <= progress_ && progress_ > 0) return;
    progress_ = progress;
    CefRefPtr<CefDisplayHandler> display = client_ ? client_->GetDisplayHandler() : nullptr;
    if (display) display->OnLoadingProgressChange(browser_, progress);
}

// Follows requests in requests_ by their id, from requestWillBeSent until they finish or fail,
// because the later events do not repeat the method, the request headers or the user gesture. An
// event for an id that is not there is ignored, which also covers the later events of the kit's
// own icon downloads.
void CefBrowserHostCore::ReportRequestEvent(const Message& message)
{
    const Json& p = message.body;
    std::string id = p.value("requestId", "");
    CefRefPtr<CefLoadHandler> load = client_ ? client_->GetLoadHandler() : nullptr;
    if (message.method == "Network.requestWillBeSent") {
        // The kit's own icon downloads are no requests of the page's.
        if (!icon_fetches_.empty() && p.value("type", "") == "Fetch" && p.contains("request")) {
            auto own = icon_fetches_.find(p["request"].value("url", ""));
            if (own != icon_fetches_.end()) {
                // An entry excuses one request and is then used up, so that a later fetch of the
                // same address by the page itself is followed like any other.
                icon_fetches_.erase(own);
                return;
            }
        }
        if (requests_.size() >= 1024) requests_.erase(requests_.begin());  // never answered: forget the oldest
        PendingRequest& r = requests_[id];
        const Json& request = p.contains("request") ? p["request"] : Json::object();
        r.url = url::MapFromBrowser(request.value("url", ""));
        r.method = request.value("method", "GET");
        r.frame_id = p.value("frameId", "");
        r.type = p.value("type", "");
        r.gesture = p.value("hasUserGesture", false);
        // A redirect announces the request again under the same id, so the record may hold values
        // from the previous hop. The other fields are overwritten, but headers left in place would
        // mix with the new ones.
        r.headers.clear();
        if (request.contains("headers") && request["headers"].is_object()) {
            for (auto it = request["headers"].begin(); it != request["headers"].end(); ++it) {
                if (it.value().is_string()) r.headers[it.key()] = it.value().get<std::string>();
            }
        }
        cef_kit::ReleaseUnannounced(this, id, false);
        return;
    }
    auto found = requests_.find(id);
    if (found == requests_.end()) return;
    // A copy, because the entry may be erased below, or during a client call, while its values are
    // still needed.
    PendingRequest pending = found->second;
    if (message.method == "Network.loadingFinished") {
        requests_.erase(found);
        return;
    }
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(pending.url);
    request->SetMethod(pending.method);
    CefRequest::HeaderMap headers;
    for (const auto& h : pending.headers) headers.emplace(h.first, h.second);
    request->SetHeaderMap(headers);
    // The request is the main frame's own navigation, not one of its
    // subresources.
    bool main_frame = pending.frame_id == target_id_ && pending.type == "Document";
    if (message.method == "Network.responseReceived") {
        const Json& r = p.contains("response") ? p["response"] : Json::object();
        int status = r.value("status", 0);
        // Statuses below 400 are no errors. The entry stays in requests_ in either case, since a
        // finished or failed event for the same request still follows.
        if (status < 400 || !load) return;
        CefRefPtr<CefResponse> response = CefResponse::Create();
        response->SetStatus(status);
        response->SetStatusText(r.value("statusText", ""));
        response->SetMimeType(r.value("mimeType", ""));
        response->SetURL(pending.url);
        if (r.contains("headers") && r["headers"].is_object()) {
            CefResponse::HeaderMap map;
            for (auto it = r["headers"].begin(); it != r["headers"].end(); ++it) {
                if (it.value().is_string()) map.emplace(it.key(), it.value().get<std::string>());
            }
            response->SetHeaderMap(map);
        }
        load->OnHttpError(browser_, request, main_frame, pending.gesture, response);
        return;
    }
    requests_.erase(found);
    std::string error = p.value("errorText", "");
    cef_errorcode_t code = ErrorCodeOf(error);
    // Requests a navigation or the page cancelled are no errors.
    if (!load || p.value("canceled", false) || code == ERR_ABORTED) return;
    // A failed main-frame navigation goes to both callbacks, OnLoadError here and
    // OnResourceLoadError below. Only the first is held back when the reply in Navigate or a
    // refused certificate has reported this load already.
    if (main_frame) {
        if (id != load_error_loader_) {
            load_error_loader_ = id;
            load->OnLoadError(browser_, frame_, code, error, pending.url);
        }
        if (closed_) return;
    }
    load->OnResourceLoadError(browser_, request, main_frame, pending.gesture, code, error);
}

void CefBrowserHostCore::ReportCrash(const std::string& status)
{
    // The page's session and the browser's target list both tell of a crash.
    if (crash_reported_) return;
    crash_reported_ = true;
    RendererProcessDied();
    cef_termination_status_t reason = TS_PROCESS_CRASHED;
    // The reason is picked by words found in the status text, in this order. Text with none of
    // them, such as the plain "crashed" that OnProtocolEvent passes, stays a process crash.
    if (status.find("abnormal") != std::string::npos) {
        reason = TS_ABNORMAL_TERMINATION;
    } else if (status.find("kill") != std::string::npos) {
        reason = TS_PROCESS_WAS_KILLED;
    } else if (status.find("oom") != std::string::npos || status.find("memory") != std::string::npos) {
        reason = TS_PROCESS_OOM;
    }
    CefRefPtr<CefRequestHandler> request = client_ ? client_->GetRequestHandler() : nullptr;
    if (request) request->OnRenderProcessTerminated(browser_, reason);
}

// Titles reach this point from target events and from RefreshTitle, often the same one twice. The
// comparison with title_ lets the client hear only of changes.
void CefBrowserHostCore::SetTitle(const std::string& title)
{
    if (title == title_ || closed_) return;
    title_ = title;
    CefRefPtr<CefDisplayHandler> display = client_ ? client_->GetDisplayHandler() : nullptr;
    if (display) display->OnTitleChange(browser_, title_);
}

void CefBrowserHostCore::RefreshTitle()
{
    // Title changes are not always announced; the target's info has the
    // current one.
    cef_kit::Context* c = cef_kit::Context::Get();
    if (!c || !c->connection()) return;
    // The command is for the browser and not the page, so it goes out with an empty session id and
    // bypasses Send. The title is therefore posted to the UI thread by hand, and SetTitle checks
    // there whether the page is still open.
    CefRefPtr<CefBrowserHostCore> self(this);
    c->connection()->Send("Target.getTargetInfo", {{"targetId", target_id_}}, "", [self](Reply r) {
        if (!r.ok || !r.result.contains("targetInfo")) return;
        std::string title = r.result["targetInfo"].value("title", "");
        cef_kit::Context* ctx = cef_kit::Context::Get();
        if (ctx) ctx->PostUi([self, title] { self->SetTitle(title); });
    });
}

// Handles the loss of the whole browser, not just of one page's renderer. The host stays open for
// the client to close, but lost_ makes commands fail from now on, and Close later skips the
// command to the target and still calls OnBeforeClose.
void CefBrowserHostCore::OnBrowserLost()
{
    if (closed_ || lost_) return;
    // The client may drop its last reference inside the call below; this one keeps the object
    // until the method returns.
    CefRefPtr<CefBrowserHostCore> keep(this);
    lost_ = true;
    loading_ = false;
    cef_kit::DetachPageBridge(this);
    if (screencast_) screencast_->Stop(false);
    CefRefPtr<CefRequestHandler> request = client_ ? client_->GetRequestHandler() : nullptr;
    if (request) request->OnRenderProcessTerminated(browser_, TS_PROCESS_CRASHED);
}

void CefBrowserHostCore::OnLoadingStateChanged(bool loading)
{
    loading_ = loading;
    // A started load may be a history one, whose pending entry is already
    // the current index: only a live read knows it, unless the main frame
    // said its navigation is none. The read would wait on the UI thread
    // while the navigation swaps the page's renderer.
    if (loading) {
        if (!plain_navigation_started_) SetHistoryFresh(false);
        plain_navigation_started_ = false;
    }
    CefRefPtr<CefLoadHandler> load = client_ ? client_->GetLoadHandler() : nullptr;
    if (!load) return;
    // A stop after its commit: that commit's read is the browser's history,
    // and the UI thread need not wait for it again.
    int current = history_current_;
    size_t count = history_ids_.size();
    // Three sources, cheapest first: what the last commit left behind, the answer read during
    // set-up, and only then a live read that blocks the UI thread.
    if (!history_fresh_) {
        History h;
        if (!SetUpHistoryStillGood(&h)) h = GetHistory();
        current = h.current;
        count = h.entries.size();
    }
    load->OnLoadingStateChange(browser_, loading, HasEntryAt(current, count, -1), HasEntryAt(current, count, 1));
}

// The page stands still until its dialog is answered. True from the handler means that it will use
// the callback; otherwise the default answer is sent here: leaving the page is accepted, an alert
// is confirmed, and confirm and prompt are dismissed.
void CefBrowserHostCore::HandleDialog(const Message& message)
{
    const Json& p = message.body;
    std::string type = p.value("type", "alert");
    CefRefPtr<CefJSDialogCallback> callback = new DialogCallback(this);
    CefRefPtr<CefJSDialogHandler> handler = client_ ? client_->GetJSDialogHandler() : nullptr;
    bool suppress = false;
    if (type == "beforeunload") {
        if (handler && handler->OnBeforeUnloadDialog(browser_, p.value("message", ""), false, callback)) return;
        callback->Continue(true, "");
        return;
    }
    cef_jsdialog_type_t dialog = type == "confirm" ? JSDIALOGTYPE_CONFIRM
                                 : type == "prompt" ? JSDIALOGTYPE_PROMPT
                                                    : JSDIALOGTYPE_ALERT;
    if (handler && handler->OnJSDialog(browser_, url::MapFromBrowser(p.value("url", "")), dialog,
                                       p.value("message", ""), p.value("defaultPrompt", ""), callback, suppress)) {
        return;
    }
    callback->Continue(dialog == JSDIALOGTYPE_ALERT, "");
}

// Each blocking call needs an object id from the one before it, so they cannot be sent together.
// If anything fails up to the point where the helper holds the files, the real paths are set on
// the page's input directly, and the page gets the files without the chosen names.
void CefBrowserHostCore::SetRenamedInputFiles(int backend_node, const Json& files, const std::vector<std::string>& names)
{
    // The files go to a helper input of an isolated world (its events reach
    // no page script), and from there, under their names, to the page's
    // input, which then fires its events.
    int world = WorldContext("pexa_file_chooser");
    Reply helper = world > 0 ? Call("Runtime.evaluate",
                                    {{"expression", "(() => { const i = document.createElement('input'); i.type = 'file'; "
                                                    "i.multiple = true; return i; })()"},
                                     {"contextId", world}})
                             : Reply();
    std::string helper_id = helper.ok ? helper.result["result"].value("objectId", "") : "";
    Reply target = world > 0 ? Call("DOM.resolveNode", {{"backendNodeId", backend_node}, {"executionContextId", world}})
                             : Reply();
    std::string target_id = target.ok ? target.result["object"].value("objectId", "") : "";
    // A default Reply counts as not ok, so a failure in an earlier step carries through the later
    // ones to the single check below.
    Reply set = helper_id.empty() ? Reply() : Call("DOM.setFileInputFiles", {{"files", files}, {"objectId", helper_id}});
    if (helper_id.empty() || target_id.empty() || !set.ok) {
        LOG(ERROR) << "chosen files cannot be renamed; the page gets them under their paths' names";
        Send("DOM.setFileInputFiles", {{"files", files}, {"backendNodeId", backend_node}});
        return;
    }
    // names runs parallel to files. The script wraps each file in a new File, because the name of
    // an existing one cannot be changed, and an empty name falls back to the file's own.
    Json arguments = Json::array({Json{{"objectId", helper_id}}, Json{{"value", names}}});
    Reply moved = Call("Runtime.callFunctionOn",
                       {{"objectId", target_id},
                        {"functionDeclaration",
                         "function(helper, names) { const dt = new DataTransfer();"
                         " Array.from(helper.files).forEach((f, i) => dt.items.add(new File([f], names[i] || f.name,"
                         " {type: f.type, lastModified: f.lastModified}))); this.files = dt.files;"
                         " this.dispatchEvent(new Event('input', {bubbles: true}));"
                         " this.dispatchEvent(new Event('change', {bubbles: true})); }"},
                        {"arguments", arguments}});
    if (!moved.ok || moved.result.contains("exceptionDetails")) {
        LOG(ERROR) << "chosen files cannot be renamed: " << (moved.ok ? "exception" : moved.error);
    }
}

void CefBrowserHostCore::HandleFileChooser(const Json& p)
{
    // A node id of 0 means that the event named no input element, and the chosen files would have
    // nowhere to go.
    int node = p.value("backendNodeId", 0);
    CefRefPtr<CefDialogHandler> handler = client_ ? client_->GetDialogHandler() : nullptr;
    if (!handler || node == 0) {
        // Intercepted and not answered: cancelled.
        LOG(DEBUG) << "app hasn't onFileSelectShow event, return";
        return;
    }
    std::vector<CefString> accept;
    Reply described = Call("DOM.describeNode", {{"backendNodeId", node}});
    if (described.ok && described.result.contains("node") && described.result["node"].contains("attributes")) {
        const Json& attrs = described.result["node"]["attributes"];
        // The attributes come as one flat list, name, value, name, value, so the loop goes in
        // steps of two and stops before a name without a value.
        for (size_t i = 0; i + 1 < attrs.size(); i += 2) {
            if (attrs[i] != "accept" || !attrs[i + 1].is_string()) continue;
            std::string list = attrs[i + 1].get<std::string>();
            size_t start = 0;
            while (start <= list.size()) {
                size_t comma = list.find(',', start);
                std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                size_t b = item.find_first_not_of(' ');
                size_t e = item.find_last_not_of(' ');
                if (b != std::string::npos) accept.emplace_back(item.substr(b, e - b + 1));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
    }
    cef_file_dialog_mode_t mode = p.value("mode", "") == "selectMultiple" ? FILE_DIALOG_OPEN_MULTIPLE : FILE_DIALOG_OPEN;
    CefRefPtr<CefFileDialogCallback> callback = new FileChooserCallback(this, node);
    if (!handler->OnFileDialog(browser_, mode, "", "", accept, callback)) {
        LOG(DEBUG) << "app hasn't onFileSelectShow event, return";
    }
}

// Joins the arguments of a console call into one line: strings as they are, other plain values as
// JSON, and objects by their description. A call with "n", 5 and a plain object gives "n 5
// Object".
void CefBrowserHostCore::HandleConsole(const Message& message)
{
    const Json& p = message.body;
    std::string text;
    if (p.contains("args") && p["args"].is_array()) {
        for (const Json& arg : p["args"]) {
            if (!text.empty()) text.push_back(' ');
            if (arg.contains("value")) {
                text += arg["value"].is_string() ? arg["value"].get<std::string>() : arg["value"].dump();
            } else {
                text += arg.value("description", arg.value("type", ""));
            }
        }
    }
    std::string type = p.value("type", "log");
    int level = type == "error" ? LOGSEVERITY_ERROR
                : type == "warning" ? LOGSEVERITY_WARNING
                : type == "debug" ? LOGSEVERITY_DEBUG
                                  : LOGSEVERITY_INFO;
    std::string source;
    int line = 0;
    if (p.contains("stackTrace") && p["stackTrace"].contains("callFrames") && !p["stackTrace"]["callFrames"].empty()) {
        const Json& top = p["stackTrace"]["callFrames"][0];
        source = url::MapFromBrowser(top.value("url", ""));
        line = top.value("lineNumber", 0) + 1;
    }
    CefRefPtr<CefDisplayHandler> display = client_ ? client_->GetDisplayHandler() : nullptr;
    // True means that the client took the message; otherwise it goes to the log.
    if (display && display->OnConsoleMessage(browser_, level, text, source, line)) return;
    LOG(INFO) << "console: " << text << " (" << source << ":" << line << ")";
}

Reply CefBrowserHostCore::CallNavigationHistory()
{
    Reply r = Call("Page.getNavigationHistory");
    // While a navigation swaps the page's renderer the page has no active
    // frame for a moment (usually well under a millisecond); the history is
    // back once it has. Asked again after 0.25 ms, doubling to 10 ms, for
    // half a second in all: the caller's thread waits here.
    auto waited = std::chrono::microseconds(0);
    // Only the "Not attached" error is worth asking again; any other error, or success, ends the
    // loop. The pauses run 0.25, 0.5, 1, 2, 4, 8 and then 10 ms each. Only the sleeping is
    // counted, so the time spent in the calls themselves comes on top of the half second.
    for (auto pause = std::chrono::microseconds(250);
         !r.ok && waited < std::chrono::milliseconds(500) && r.error.find("Not attached") != std::string::npos;
         pause = std::min(pause * 2, std::chrono::microseconds(10000))) {
        std::this_thread::sleep_for(pause);
        waited += pause;
        r = Call("Page.getNavigationHistory");
    }
    return r;
}

void CefBrowserHostCore::ReadSetUpHistory()
{
    auto slot = std::make_shared<SetUpHistory>();
    // The generation at the moment of asking shows later whether the history has changed since.
    // The slot is shared with the answer, which is written from another thread, hence its own
    // mutex.
    slot->generation = history_generation_;
    set_up_history_ = slot;
    // Counted: the first navigation goes out after it is answered.
    SendCounted(
        "Page.getNavigationHistory", Json::object(),
        [slot](const Reply& r, DocumentCommands&) {
            std::lock_guard<std::mutex> lock(slot->mutex);
            slot->reply = r;
            slot->answered = true;
        },
        nullptr);
}

// Offers the set-up read in place of a blocking one. It fails if there is none, if the history's
// generation has moved on, which also drops the slot for good, if the answer is still out, or if
// the read itself failed and gave no current entry.
bool CefBrowserHostCore::SetUpHistoryStillGood(History* history)
{
    if (!set_up_history_) return false;
    if (set_up_history_->generation != history_generation_) {
        set_up_history_.reset();
        return false;
    }
    Reply read;
    {
        std::lock_guard<std::mutex> lock(set_up_history_->mutex);
        if (!set_up_history_->answered) return false;
        read = set_up_history_->reply;
    }
    *history = HistoryFrom(read);
    return history->current >= 0;
}

// Reads the live history and blocks until it is there. A failure is logged and gives a history
// without a current entry, which callers have to test for before they use the index.
CefBrowserHostCore::History CefBrowserHostCore::GetHistory()
{
    Reply read = CallNavigationHistory();
    if (!read.ok) LOG(WARNING) << "navigation history not available: " << read.error;
    return HistoryFrom(read);
}

// Turns a reply into three parallel lists, where index i of entries, ids and transitions describes
// the same entry. Code that adds to or removes from one must do so in all three, because callers
// index one list after checking the size of another.
CefBrowserHostCore::History CefBrowserHostCore::HistoryFrom(const Reply& r)
{
    History h;
    if (!r.ok) return h;
    h.current = r.result.value("currentIndex", -1);
    if (r.result.contains("entries") && r.result["entries"].is_array()) {
        for (const Json& e : r.result["entries"]) {
            h.entries.emplace_back(url::MapFromBrowser(e.value("url", "")), e.value("title", ""));
            h.ids.push_back(e.value("id", 0));
            h.transitions.push_back(e.value("transitionType", ""));
        }
    }
    // The blank page every target starts with is the kit's, not the
    // client's: once something else was loaded it is not history.
    if (h.entries.size() > 1 && h.entries[0].first == "about:blank" && h.current > 0) {
        // With about:blank, /a and /b at index 2, the result is /a and /b at index 1. The blank
        // page stays while it is the only entry or the current one, so that there is still
        // something to show.
        h.entries.erase(h.entries.begin());
        h.ids.erase(h.ids.begin());
        h.transitions.erase(h.transitions.begin());
        --h.current;
    }
    return h;
}

bool CefBrowserHostCore::CanGoBack() { return CanGoBy(-1); }
bool CefBrowserHostCore::CanGoForward() { return CanGoBy(1); }

// Asks the browser anew on each call and so blocks for a round trip, unlike OnLoadingStateChanged,
// which can use the kept history.
bool CefBrowserHostCore::CanGoBy(int steps)
{
    History h = GetHistory();
    return HasEntryAt(h.current, h.entries.size(), steps);
}

void CefBrowserHostCore::GoBy(int steps)
{
    History h = GetHistory();
    int target = h.current + steps;
    if (h.current < 0 || steps == 0 || target < 0 || target >= static_cast<int>(h.entries.size())) return;
    // The entry is named by its id and not by its index, because HistoryFrom may have removed the
    // first blank page and shifted the indexes against the browser's own.
    Send("Page.navigateToHistoryEntry", {{"entryId", h.ids[static_cast<size_t>(target)]}});
}

namespace {

// Reloading a document that came from a form post: the client decides
// whether the form is sent again.
class ResubmitCallback : public CefCallback {
public:
    ResubmitCallback(CefRefPtr<CefBrowserHostCore> host, bool ignore_cache) : host_(host), ignore_cache_(ignore_cache) {}
    void Continue() override
    {
        // Whichever of Continue and Cancel comes first settles it. The reload goes out as a UI
        // task, holding its own reference to the host.
        if (done_.exchange(true)) return;
        CefRefPtr<CefBrowserHostCore> host = host_;
        bool ignore_cache = ignore_cache_;
        host_ = nullptr;
        CefPostTask(TID_UI, [host, ignore_cache] { host->Send("Page.reload", {{"ignoreCache", ignore_cache}}); });
    }
    // Nothing has been sent at this point, so declining just releases the host and the page stays
    // as it is.
    void Cancel() override
    {
        if (!done_.exchange(true)) host_ = nullptr;
    }

private:
    std::atomic<bool> done_{false};
    CefRefPtr<CefBrowserHostCore> host_;
    bool ignore_cache_;
    IMPLEMENT_REFCOUNTING(ResubmitCallback);
};

}  // namespace

void CefBrowserHostCore::Reload(bool ignore_cache)
{
    History h = GetHistory();
    // The current entry's transition tells whether the document came from a form post. Such a
    // reload would send the form again, so the load handler is asked first; without one the reload
    // goes ahead.
    bool posted = h.current >= 0 && h.current < static_cast<int>(h.transitions.size()) &&
                  h.transitions[static_cast<size_t>(h.current)] == "form_submit";
    CefRefPtr<CefLoadHandler> load = client_ ? client_->GetLoadHandler() : nullptr;
    if (posted && load) {
        load->OnDataResubmission(browser_, new ResubmitCallback(this, ignore_cache));
        return;
    }
    Send("Page.reload", {{"ignoreCache", ignore_cache}});
}

void CefBrowserHostCore::StopLoad() { Send("Page.stopLoading"); }

void CefBrowserHostCore::ExecuteJavaScript(const std::string& code, const std::string& script_url, int start_line)
{
    (void)start_line;
    std::string expression = code;
    // Names the script for console messages and stack traces. The line break matters: code that
    // ends in a line comment would otherwise swallow the marker.
    if (!script_url.empty()) expression += "\n//# sourceURL=" + url::MapToBrowser(script_url);
    Send("Runtime.evaluate", {{"expression", expression}});
}

// With current_only the other entries are skipped, but the visitor still gets the index and total
// of the full list. Only the current entry's status is known, so the others carry 0. The walk ends
// when Visit returns false.
void CefBrowserHostCore::GetNavigationEntries(CefRefPtr<CefNavigationEntryVisitor> visitor, bool current_only)
{
    if (!visitor) return;
    History h = GetHistory();
    int total = static_cast<int>(h.entries.size());
    for (int i = 0; i < total; ++i) {
        if (current_only && i != h.current) continue;
        const auto& e = h.entries[static_cast<size_t>(i)];
        CefRefPtr<CefNavigationEntry> entry = new NavigationEntryImpl(
            DisplayUrlOf(h.ids[static_cast<size_t>(i)], e.first), e.first, e.second, TT_EXPLICIT,
            i == h.current ? document_status_ : 0);
        if (!visitor->Visit(entry, i == h.current, i, total)) break;
    }
}

// Null when the history cannot be read. The entry gets a reference to this host so that it can
// look up the SSL status when asked, which keeps the host alive as long as the entry.
CefRefPtr<CefNavigationEntry> CefBrowserHostCore::GetVisibleNavigationEntry()
{
    History h = GetHistory();
    if (h.current < 0 || h.current >= static_cast<int>(h.entries.size())) return nullptr;
    const auto& e = h.entries[static_cast<size_t>(h.current)];
    return new NavigationEntryImpl(DisplayUrlOf(h.ids[static_cast<size_t>(h.current)], e.first), e.first, e.second,
                                   TT_EXPLICIT, document_status_, this);
}

// Records a document's connection when its response arrives, which is before its commit. The
// commit then finds the record by loader id and makes it the visible one, so the page on show
// keeps its own security state while the next one is loading.
void CefBrowserHostCore::NoteDocumentConnection(const Json& p)
{
    const Json& r = p["response"];
    PageSecurity page;
    page.loader_id = p.value("loaderId", "");
    page.url = r.value("url", "");
    page.tls = r.contains("securityDetails") && r["securityDetails"].is_object();
    if (page.tls) {
        std::string lower = page.url;
        // The origin is the URL up to the first slash after the "://", that is scheme, host and
        // port. If no slash follows, find gives npos and substr takes the whole URL.
        size_t path = lower.find('/', lower.find("://") == std::string::npos ? 0 : lower.find("://") + 3);
        page.origin = lower.substr(0, path);
        // Past a certificate error the browser calls the response insecure.
        std::string request_id = p.value("requestId", "");
        // The erase does two things: its result tells whether the client let this request pass
        // despite an error, and the id is used up. It stands first, so it also runs when the
        // security state alone would settle the matter.
        page.certificate_error =
            proceeded_certificate_errors_.erase(request_id) > 0 || r.value("securityState", "") == "insecure";
    }
    LOG(DEBUG) << "document connection " << page.url << " tls " << page.tls << " state "
               << r.value("securityState", "") << " certificate error " << page.certificate_error;
    // A few recent documents: the back-forward cache keeps about as many.
    if (document_connections_.size() >= 16) document_connections_.erase(document_connections_.begin());
    document_connections_.push_back(std::move(page));
}

int CefBrowserHostCore::GetSecurityLevel() const
{
    if (closed_) return cef_kit::kSecurityNone;
    return cef_kit::SecurityLevelOf(visible_security_.url, visible_security_.tls, visible_security_.certificate_error);
}

// Null for a page without TLS. The certificate chain is fetched by a blocking call on first use
// and then kept with the visible document. chain_read is set before the call, so a failed read is
// not repeated until another document becomes the visible one.
CefRefPtr<CefSSLStatus> CefBrowserHostCore::GetVisibleSSLStatus()
{
    PageSecurity& page = visible_security_;
    if (closed_ || !page.tls) return nullptr;
    if (!page.chain_read) {
        // The browser keeps the certificates of the connections it made, by origin.
        page.chain_read = true;
        Reply r = Call("Network.getCertificate", {{"origin", page.origin}});
        if (!r.ok) LOG(WARNING) << "certificate of " << page.origin << " not available: " << r.error;
        if (r.ok && r.result.contains("tableNames") && r.result["tableNames"].is_array()) {
            for (const Json& der : r.result["tableNames"]) {
                std::vector<uint8_t> bytes;
                if (!der.is_string() || !content::DecodeBase64(der.get<std::string>(), &bytes)) {
                    LOG(WARNING) << "certificate of " << page.origin << " not in base64";
                    // A single entry that cannot be decoded voids the whole chain: the status then
                    // carries an empty chain and not one with a gap in it.
                    page.chain.clear();
                    break;
                }
                page.chain.emplace_back(bytes.begin(), bytes.end());
            }
        }
    }
    return new CefSSLStatus(true, page.certificate_error, CefX509Certificate::Create(page.chain));
}

// An entry shows its own URL unless ReportCommit has stored a display address under its id.
std::string CefBrowserHostCore::DisplayUrlOf(int entry_id, const std::string& url) const
{
    auto it = entry_display_urls_.find(entry_id);
    return it == entry_display_urls_.end() ? url : it->second;
}

// True from DoClose means that the client takes the closing into its own hands, and nothing
// happens here. A forced close does not ask.
void CefBrowserHostCore::CloseBrowser(bool force_close)
{
    if (closed_) return;
    CefRefPtr<CefLifeSpanHandler> life = client_ ? client_->GetLifeSpanHandler() : nullptr;
    if (!force_close && life && life->DoClose(browser_)) return;
    Close();
}

// False when the client held the close back in DoClose; the page is then still open.
bool CefBrowserHostCore::TryCloseBrowser()
{
    CloseBrowser(false);
    return closed_;
}

// Ends the page and lets go of the client. closed_ is set before the client is told, so whatever
// it calls back finds the page closed and a nested Close returns early. browser_ stays until after
// OnBeforeClose, which is given it.
void CefBrowserHostCore::Close()
{
    DetachAccessibility();
    if (closed_) return;
    // The references released below may be the last ones, and the object must live until the
    // method returns.
    CefRefPtr<CefBrowserHostCore> keep(this);
    if (screencast_) screencast_->Stop(true);
    cef_kit::Context* c = cef_kit::Context::Get();
    if (c && c->connection() && !target_id_.empty() && !lost_) {
        // Goes out under an empty session id, as a command to the browser about the target, and
        // its reply is not waited for. A lost browser or a page that never got a target has
        // nothing to close.
        c->connection()->Send("Target.closeTarget", {{"targetId", target_id_}}, "", nullptr);
    }
    closed_ = true;
    if (c) c->Unregister(this);
    cef_kit::DetachPageBridge(this);
    cef_kit::ForgetPage(this);
    if (icon_observer_) {
        // The observer may hold the browser: let go of it first.
        std::unique_ptr<content::PageIconsObserver> icons = std::move(icon_observer_);
        icons->WebContentsDestroyed();
    }
    CefRefPtr<CefLifeSpanHandler> life = client_ ? client_->GetLifeSpanHandler() : nullptr;
    if (life && created_) life->OnBeforeClose(browser_);
    // The client may hold on to the browser and frame objects after the page is gone, so they are
    // detached before the references here are dropped.
    if (browser_) static_cast<cef_kit::KitBrowser*>(browser_.get())->Detach();
    if (frame_) static_cast<cef_kit::KitFrame*>(frame_.get())->Detach();
    browser_ = nullptr;
    frame_ = nullptr;
    screencast_.reset();
    page_touch_view_.reset();  // it goes with its page
    // Cleared last, because the steps above still take the life span handler from it.
    client_ = nullptr;
}

void CefBrowserHostCore::SetFocus(bool focus) { Send("Emulation.setFocusEmulationEnabled", {{"enabled", focus}}); }

// A level is a power of 1.2: level 1 gives 1.2, level 2 gives 1.44 and level -1 about 0.83. It
// acts through the page scale and leaves host_zoom_factor_, which ApplyHostZoom maintains,
// untouched.
void CefBrowserHostCore::SetZoomLevel(double zoom_level)
{
    zoom_level_ = zoom_level;
    Send("Emulation.setPageScaleFactor", {{"pageScaleFactor", std::pow(1.2, zoom_level)}});
    // This page's own level, not its host's: a temporary zoom.
    content::HostZoomMap::ZoomLevelChange change;
    change.mode = content::HostZoomMap::ZOOM_CHANGED_TEMPORARY_ZOOM;
    GURL page(url_);
    if (page.is_valid()) {
        change.scheme = page.scheme();
        change.host = page.host();
    }
    change.zoom_level = zoom_level;
    CefRefPtr<CefRequestContext> context = request_context_ ? request_context_ : CefRequestContext::GetGlobalContext();
    if (zoom::ZoomEventManager* events = zoom::ZoomEventManager::GetForBrowserContext(context.get())) {
        events->OnZoomLevelChanged(change);
    }
}

// An emulated layout is needed when the view's ratio differs from the browser's or the host zoom
// is not 1. When neither holds, an override sent earlier is cleared, and metrics_overridden_ saves
// sending that to pages that never had one.
void CefBrowserHostCore::ApplyDeviceMetrics(const CefRect& view)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    bool own_ratio = c && std::fabs(device_scale_factor_ - c->browser_scale()) > 1e-6;
    bool zoomed = std::fabs(host_zoom_factor_ - 1.0) > 1e-6;
    if (!own_ratio && !zoomed) {
        if (metrics_overridden_) Send("Emulation.clearDeviceMetricsOverride");
        metrics_overridden_ = false;
        return;
    }
    // The same device pixels, fewer (or more) CSS pixels: what the
    // browser's own zoom does to a page.
    int width = std::max(1, static_cast<int>(std::lround(view.width / host_zoom_factor_)));
    int height = std::max(1, static_cast<int>(std::lround(view.height / host_zoom_factor_)));
    // A view of 800 x 600 at ratio 2 and zoom 1.25 is laid out as 640 x 480 CSS pixels at ratio
    // 2.5. In width that is 640 x 2.5 = 1600 device pixels, the same as 800 x 2.
    Send("Emulation.setDeviceMetricsOverride", {{"width", width},
                                                 {"height", height},
                                                 {"deviceScaleFactor", device_scale_factor_ * host_zoom_factor_},
                                                 {"mobile", false}});
    metrics_overridden_ = true;
}

// Brings the page to the zoom level kept for its address. It runs on each main-frame commit, since
// the level can differ from one site to the next, and sends nothing when the factor stays the
// same.
void CefBrowserHostCore::ApplyHostZoom()
{
    if (closed_ || session_id_.empty()) return;
    content::HostZoomMap* map = content::HostZoomMap::GetForRequestContext(request_context_);
    if (!map) return;
    // The browser refuses extreme ratios; the host API keeps levels in [-10, 10].
    double level = std::max(-10.0, std::min(10.0, map->GetZoomLevelForURL(url_)));
    double factor = content::HostZoomMap::ZoomLevelToZoomFactor(level);
    if (std::fabs(factor - host_zoom_factor_) <= 1e-9) return;
    host_zoom_factor_ = factor;
    CefRect view;
    // The size applied last is preferred. Before the first resize there is none, and the client is
    // asked.
    if (last_view_.width > 0 && last_view_.height > 0) {
        view = last_view_;
    } else if (!ReadView(&view)) {
        return;
    }
    ApplyDeviceMetrics(view);
}

void CefBrowserHostCore::Find(const CefString& search_text, bool forward, bool match_case, bool find_next)
{
    (void)find_next;
    // The arguments of window.find are the text, match case, backwards and wrap around, which is
    // why forward goes in inverted. The search continues from the current selection, so a first
    // search and a next one send the same call.
    std::string expression = "window.find(" + JsString(search_text.ToString()) + "," + (match_case ? "true" : "false") +
                             "," + (forward ? "false" : "true") + ",true)";
    Send("Runtime.evaluate", {{"expression", expression}});
}

void CefBrowserHostCore::StopFinding(bool clear_selection)
{
    if (clear_selection) Send("Runtime.evaluate", {{"expression", "window.getSelection().removeAllRanges()"}});
}

// Brings the browser window, the emulated metrics and the screencast, in this order, to the
// client's current view. It does so even for an unchanged rectangle, for which the client is told
// separately that no new size will follow.
void CefBrowserHostCore::ApplyViewSize()
{
    CefRefPtr<CefRenderHandler> render = render_handler();
    if (!render || closed_) return;
    CefRect view(0, 0, 800, 600);
    render->GetViewRect(browser_, view);
    view.width = std::max(1, view.width);
    view.height = std::max(1, view.height);
    // Still applied: the ratio may have changed under the same rectangle.
    if (created_ && view.width == last_view_.width && view.height == last_view_.height) render->OnResizeUnchanged();
    // Compared at the next resize, and used by ApplyHostZoom to lay the page out again without
    // asking the client.
    last_view_ = view;
    cef_kit::Context* c = cef_kit::Context::Get();
    if (!window_id_.empty() && c && c->connection()) {
        c->connection()->Send("Browser.setWindowBounds",
                              {{"windowId", Json::parse(window_id_, nullptr, false)},
                               {"bounds", {{"width", view.width}, {"height", view.height}}}},
                              "", nullptr);
    }
    ApplyDeviceMetrics(view);
    if (screencast_) screencast_->OnViewResized();
}

void CefBrowserHostCore::WasResized() { ApplyViewSize(); }

void CefBrowserHostCore::WasHidden(bool hidden)
{
    if (hidden == hidden_ || closed_) return;
    hidden_ = hidden;
    // A start still pending from the set-up is cancelled, because the driver is stopped or started
    // directly below. Left pending, it could start the screencast a second time.
    screencast_start_pending_ = false;
    if (!screencast_) return;
    if (hidden) {
        screencast_->Stop(true);
    } else {
        screencast_->Start();
    }
}

void CefBrowserHostCore::WasOccluded(bool occluded) { WasHidden(occluded); }

void CefBrowserHostCore::NotifyScreenInfoChanged()
{
    CefRefPtr<CefRenderHandler> render = render_handler();
    CefScreenInfo screen;
    if (render && render->GetScreenInfo(browser_, screen) && screen.device_scale_factor > 0 &&
        std::fabs(screen.device_scale_factor - device_scale_factor_) > 1e-6) {
        device_scale_factor_ = screen.device_scale_factor;
    }
    // Runs even if the ratio did not change, since the view rectangle may have changed along with
    // the screen.
    ApplyViewSize();
}

void CefBrowserHostCore::Invalidate(PaintElementType type)
{
    (void)type;
    if (screencast_) screencast_->Invalidate();
}

void CefBrowserHostCore::SendExternalBeginFrame()
{
    if (screencast_) screencast_->BeginFrame();
}

// Hands a finished frame to the client, with the whole frame marked as changed. The buffer is
// passed straight through and not copied here.
void CefBrowserHostCore::DeliverFrame(const void* bgra, int width, int height)
{
    CefRefPtr<CefRenderHandler> render = render_handler();
    if (!render || closed_) return;
    if (!visible_pending_url_.empty()) {
        // The first frame after a document committed: the old page is gone.
        std::string url;
        // Taken out before the client is called, so a document is reported as visible once, even
        // if that call leads to another frame.
        url.swap(visible_pending_url_);
        LOG(INFO) << "invokeVisualStateCallback success: " << 1;
        CefRefPtr<CefLoadHandler> load = client_ ? client_->GetLoadHandler() : nullptr;
        if (browser_) LOG(INFO) << "CefBrowserContentsDelegate::OldPageNoLongerRendered";
        if (load && browser_) load->OnPageVisible(browser_, url, true);
        if (closed_) return;
    }
    CefRenderHandler::RectList dirty = {CefRect(0, 0, width, height)};
    render->OnPaint(browser_, PET_VIEW, dirty, bgra, width, height);
    // The first frame of a new size has been shown.
    bool resized = last_frame_width_ != 0 && (width != last_frame_width_ || height != last_frame_height_);
    last_frame_width_ = width;
    last_frame_height_ = height;
    // The very first frame is no resize, as last_frame_width_ was still 0 then. closed_ is read
    // again because the client may have closed the page in OnPaint.
    if (resized && !closed_) render->OnCompleteSwapWithNewSize();
}


// Input may come from any thread (the input method sends keys from its
// own); it is sent from the UI thread, in the order it was posted.
template <typename Call>
bool PostInputToUi(CefBrowserHostCore* host, Call call)
{
    // False means that the caller is on the UI thread already and goes on by itself. True means
    // that the same call was posted and the caller must return, or the input would be sent twice.
    // The closure has to capture its arguments by value, since the caller's are gone when it runs.
    if (CefCurrentlyOn(TID_UI)) return false;
    CefRefPtr<CefBrowserHostCore> self(host);
    CefPostTask(TID_UI, [self, call] { call(self.get()); });
    return true;
}

void CefBrowserHostCore::SendKeyEvent(const CefKeyEvent& event)
{
    if (PostInputToUi(this, [event](CefBrowserHostCore* host) { host->SendKeyEvent(event); })) return;
    // The client may take a key before the page sees it.
    CefRefPtr<CefKeyboardHandler> keys = client_ ? client_->GetKeyboardHandler() : nullptr;
    bool shortcut = false;
    if (keys && keys->OnPreKeyEvent(browser_, event, nullptr, &shortcut)) return;
    touch_selection_.OnOtherInput();
    // Indexed by the event type, so the order has to follow CEF's enumeration: raw key down, key
    // down, key up, char.
    static const char* const kTypes[] = {"rawKeyDown", "keyDown", "keyUp", "char"};
    Json params = {{"type", kTypes[event.type]},
                   {"modifiers", CdpModifiers(event.modifiers)},
                   {"windowsVirtualKeyCode", event.windows_key_code},
                   {"nativeVirtualKeyCode", event.native_key_code},
                   {"isSystemKey", event.is_system_key}};
    // The text field is what makes the page insert a character, so it goes only with char events
    // and with key downs that carry one. Sent with a raw key down as well, a letter could appear
    // twice.
    if (event.type == KEYEVENT_CHAR || (event.type == KEYEVENT_KEYDOWN && event.character)) {
        std::u16string ch(1, event.character);
        params["text"] = CefString(ch).ToString();
        std::u16string unmodified(1, event.unmodified_character ? event.unmodified_character : event.character);
        params["unmodifiedText"] = CefString(unmodified).ToString();
    }
    if (event.modifiers & EVENTFLAG_IS_KEY_PAD) params["isKeypad"] = true;
    std::string key = DomKey(event);
    if (!key.empty()) params["key"] = key;
    Send("Input.dispatchKeyEvent", std::move(params));
}

void CefBrowserHostCore::SendMouseClickEvent(const CefMouseEvent& event, CefMouseButtonType type, bool mouse_up,
                                             int click_count)
{
    if (PostInputToUi(this, [event, type, mouse_up, click_count](CefBrowserHostCore* host) {
            host->SendMouseClickEvent(event, type, mouse_up, click_count);
        }))
        return;
    if (!mouse_up) {
        touch_selection_.OnOtherInput();
        last_mouse_ = CefPoint(event.x, event.y);
        if (type == MBT_LEFT) {
            // The press goes through the same PageCoordinate as the event sent below, so both mean
            // the same spot in the page; here it is cut to whole pixels.
            ReadImageUnderPress(CefPoint(static_cast<int>(PageCoordinate(event.x).get<double>()),
                                         static_cast<int>(PageCoordinate(event.y).get<double>())));
        }
    }
    Send("Input.dispatchMouseEvent", {{"type", mouse_up ? "mouseReleased" : "mousePressed"},
                                      {"x", PageCoordinate(event.x)},
                                      {"y", PageCoordinate(event.y)},
                                      {"button", ButtonName(type)},
                                      {"clickCount", click_count},
                                      {"modifiers", CdpModifiers(event.modifiers)}});
}

void CefBrowserHostCore::SendMouseMoveEvent(const CefMouseEvent& event, bool mouse_leave)
{
    if (PostInputToUi(this, [event, mouse_leave](CefBrowserHostCore* host) {
            host->SendMouseMoveEvent(event, mouse_leave);
        }))
        return;
    // The protocol has no leave: a move outside the view makes the page see one.
    int buttons = mouse_leave ? 0 : HeldButtons(event.modifiers);
    // button can name just one of the held buttons, with left before right before middle, while
    // buttons carries them all: left and right held together give "left" and 3. On a leave no
    // button counts as held.
    const char* held = (buttons & 1) ? "left" : (buttons & 2) ? "right" : (buttons & 4) ? "middle" : "none";
    Send("Input.dispatchMouseEvent", {{"type", "mouseMoved"},
                                      {"x", mouse_leave ? devtools::Json(-1) : PageCoordinate(event.x)},
                                      {"y", mouse_leave ? devtools::Json(-1) : PageCoordinate(event.y)},
                                      {"button", held},
                                      {"buttons", buttons},
                                      {"modifiers", CdpModifiers(event.modifiers)}});
}

void CefBrowserHostCore::SendMouseWheelEvent(const CefMouseEvent& event, int delta_x, int delta_y)
{
    if (PostInputToUi(this, [event, delta_x, delta_y](CefBrowserHostCore* host) {
            host->SendMouseWheelEvent(event, delta_x, delta_y);
        }))
        return;
    // The framework's deltas are positive up and left; the protocol's down and right.
    Send("Input.dispatchMouseEvent", {{"type", "mouseWheel"},
                                      {"x", PageCoordinate(event.x)},
                                      {"y", PageCoordinate(event.y)},
                                      {"deltaX", -delta_x},
                                      {"deltaY", -delta_y},
                                      {"modifiers", CdpModifiers(event.modifiers)}});
}

void CefBrowserHostCore::SendTouchEvent(const CefTouchEvent& event)
{
    SendTouchEventList({event});
}

void CefBrowserHostCore::OnTouchGesture(cef_kit::Gesture gesture, int64_t now_nanos)
{
    if (gesture_observer_) gesture_observer_(gesture, now_nanos);
}

// Passes a touch list through its takers in turn. An installed filter takes the whole list or
// nothing, the selection handles take single touches out of it, and what remains goes to the
// long-press recogniser and then to the page.
void CefBrowserHostCore::SendTouchEventList(const std::vector<CefTouchEvent>& events)
{
    if (events.empty()) return;
    if (PostInputToUi(this, [events](CefBrowserHostCore* host) { host->SendTouchEventList(events); })) return;
    if (touch_input_filter_ && touch_input_filter_(events)) return;
    // The internal value counts microseconds, hence the factor of 1000 for nanoseconds.
    int64_t now_nanos = base::TimeTicks::Now().ToInternalValue() * 1000;
    // The handles are in the page's pixels.
    std::vector<CefTouchEvent> in_page = events;
    if (host_zoom_factor_ != 1) {
        for (CefTouchEvent& t : in_page) t.x /= host_zoom_factor_, t.y /= host_zoom_factor_;
    }
    // A finger on a selection handle drags it and never reaches the page.
    std::vector<bool> taken = touch_selection_.OnTouchEvents(in_page, now_nanos);
    // Two versions of the same touches: page_events in the view's pixels, because
    // DispatchPageTouches divides by the zoom itself, and page_points already divided, for the
    // long press. Swapping them would apply the zoom twice or not at all.
    std::vector<CefTouchEvent> page_events, page_points;
    for (size_t i = 0; i < events.size(); ++i) {
        if (taken[i]) continue;
        page_events.push_back(events[i]);
        page_points.push_back(in_page[i]);
    }
    if (page_events.empty()) return;
    FeedLongPress(page_points, now_nanos);
    SendPageTouches(page_events, now_nanos);
}

// Feeds the touches to the recogniser and, if it then waits for a moment in time, posts a task for
// that moment. A long press needs this because a finger at rest sends no further events that could
// trigger it.
void CefBrowserHostCore::FeedLongPress(const std::vector<CefTouchEvent>& points, int64_t now_nanos)
{
    for (const CefTouchEvent& e : points) {
        cef_kit::TouchPoint point;
        point.type = e.type == CEF_TET_PRESSED   ? cef_kit::TouchPoint::PRESSED
                     : e.type == CEF_TET_MOVED    ? cef_kit::TouchPoint::MOVED
                     : e.type == CEF_TET_RELEASED ? cef_kit::TouchPoint::RELEASED
                                                  : cef_kit::TouchPoint::CANCELLED;
        point.id = e.id;
        point.x = e.x;
        point.y = e.y;
        point.time_ms = now_nanos / 1000000;
        long_press_.OnTouch(point);
    }
    int64_t due = long_press_.NextTimer();
    // A moment already armed is not armed again. A new one overwrites long_press_due_ms_, and the
    // older task then finds a value that is not its own and does nothing, so tasks need no
    // cancelling.
    if (due <= 0 || due == long_press_due_ms_) return;
    long_press_due_ms_ = due;
    CefRefPtr<CefBrowserHostCore> self(this);
    CefPostDelayedTask(TID_UI, CefCreateClosureTask([self, due] {
                           if (self->closed_ || self->long_press_due_ms_ != due) return;
                           self->long_press_due_ms_ = 0;
                           // The recogniser fires what is due by its clock.
                           self->long_press_.OnTimer(base::TimeTicks::Now().ToInternalValue() / 1000);
                       }),
                       std::max<int64_t>(0, due - now_nanos / 1000000));
}

namespace {

// The fingers still down after a touch list.
void FollowFingers(std::set<int>& fingers, const std::vector<CefTouchEvent>& events)
{
    // A move also adds its finger, since it may have gone down before the tracking began. A cancel
    // ends the stroke as a whole and clears them all, whichever id it carries.
    for (const CefTouchEvent& event : events) {
        switch (event.type) {
            case CEF_TET_PRESSED:
            case CEF_TET_MOVED: fingers.insert(event.id); break;
            case CEF_TET_RELEASED: fingers.erase(event.id); break;
            case CEF_TET_CANCELLED: fingers.clear(); break;
        }
    }
}

}  // namespace

// Decides for each list whether the page or the host has the stroke. Once the view has taken it,
// the touches are withheld from the page until the last finger is up, even if the view stops
// taking them in between; the page would otherwise get moves for a stroke whose end it has already
// seen.
void CefBrowserHostCore::SendPageTouches(const std::vector<CefTouchEvent>& events, int64_t now_nanos)
{
    // The view calls the host, which may close the page or drop the view.
    CefRefPtr<CefBrowserHostCore> keep(this);
    std::shared_ptr<PageTouchView> view = page_touch_view_;
    bool taken = view && view->OnPageTouches(events, now_nanos);
    if (closed_) return;
    if (!withheld_fingers_.empty()) {
        // The host has this stroke; the page heard its end already.
        FollowFingers(withheld_fingers_, events);
        return;
    }
    if (!taken) {
        DispatchPageTouches(events, now_nanos);
        return;
    }
    // Fingers the page knows of are withheld too, not just those in this list, as a finger at rest
    // still belongs to the stroke. FollowFingers then applies this list on top, so a finger it
    // lifts is not waited for.
    for (const auto& entry : touches_) withheld_fingers_.insert(entry.first);
    FollowFingers(withheld_fingers_, events);
    LOG(INFO) << "touch scroll taken by the host: the page's stroke is cancelled";
    // If the page has seen no finger of this stroke, there is nothing to cancel for it.
    if (touches_.empty()) return;
    // Nothing waits on a stroke that would never end.
    CefTouchEvent cancel = events.front();
    cancel.type = CEF_TET_CANCELLED;
    DispatchPageTouches({cancel}, now_nanos);
}

// Keeps touches_, the fingers the page believes are down, and sends the page one event for each
// list. The list must not be empty, since its first event gives the type and the modifiers.
void CefBrowserHostCore::DispatchPageTouches(const std::vector<CefTouchEvent>& events, int64_t now_nanos)
{
    scroll_gestures_.OnTouchEvents(events, now_nanos);
    if (!touch_emulation_) {
        // Pages test for touch support before they listen for touches.
        touch_emulation_ = true;
        Send("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 10}});
    }
    // The protocol wants every point still down with each event; the first
    // event's type names the whole list.
    const char* type = "touchCancel";
    switch (events.front().type) {
        case CEF_TET_PRESSED: type = "touchStart"; break;
        case CEF_TET_MOVED: type = "touchMove"; break;
        case CEF_TET_RELEASED: type = "touchEnd"; break;
        case CEF_TET_CANCELLED: break;
    }
    Json ended = Json::array();
    for (const CefTouchEvent& event : events) {
        // No protocol field carries it.
        if (event.from_overlay) LOG(DEBUG) << "touch " << event.id << " from overlay";
        // touches_ is brought up to date before the points are built from it. With fingers 1 and 2
        // down, a move of finger 1 alone still sends both, and a finger just lifted is no longer
        // among them.
        switch (event.type) {
            case CEF_TET_PRESSED:
            case CEF_TET_MOVED: touches_[event.id] = event; break;
            case CEF_TET_RELEASED: touches_.erase(event.id); break;
            case CEF_TET_CANCELLED: touches_.clear(); break;
        }
    }
    Json points = Json::array();
    for (const auto& entry : touches_) {
        const CefTouchEvent& t = entry.second;
        // From the view's pixels to the page's: at a host zoom of 1.25 an x of 500 becomes 400.
        points.push_back({{"x", t.x / host_zoom_factor_}, {"y", t.y / host_zoom_factor_}, {"id", t.id}, {"radiusX", t.radius_x}, {"radiusY", t.radius_y},
                          {"rotationAngle", t.rotation_angle}, {"force", t.pressure}});
    }
    Send("Input.dispatchTouchEvent",
         {{"type", type}, {"touchPoints", points}, {"modifiers", CdpModifiers(events.front().modifiers)}});
}

void CefBrowserHostCore::ImeSetComposition(const CefString& text, const std::vector<CefRange>& underlines,
                                           const CefRange& replacement_range, const CefRange& selection_range)
{
    if (PostInputToUi(this, [text, underlines, replacement_range, selection_range](CefBrowserHostCore* host) {
            host->ImeSetComposition(text, underlines, replacement_range, selection_range);
        }))
        return;
    (void)underlines;
    (void)replacement_range;
    // Remembered because ImeFinishComposingText can only keep the composed text by inserting it
    // again.
    ime_composition_ = text.ToString();
    Send("Input.imeSetComposition", {{"text", text.ToString()},
                                     {"selectionStart", selection_range.from},
                                     {"selectionEnd", selection_range.to}});
}

void CefBrowserHostCore::ImeCommitText(const CefString& text, const CefRange& replacement_range,
                                       int relative_cursor_pos)
{
    if (PostInputToUi(this, [text, replacement_range, relative_cursor_pos](CefBrowserHostCore* host) {
            host->ImeCommitText(text, replacement_range, relative_cursor_pos);
        }))
        return;
    (void)replacement_range;
    (void)relative_cursor_pos;
    ime_composition_.clear();  // the text replaces it
    Send("Input.insertText", {{"text", text.ToString()}});
}

void CefBrowserHostCore::ImeFinishComposingText(bool keep_selection)
{
    if (PostInputToUi(this, [keep_selection](CefBrowserHostCore* host) { host->ImeFinishComposingText(keep_selection); }))
        return;
    (void)keep_selection;
    // Inserting replaces the composition: inserting its own text keeps it
    // (an empty insertion would delete it).
    if (ime_composition_.empty()) return;
    std::string text;
    // Taken and cleared in one step, so that finishing twice inserts the text only once.
    text.swap(ime_composition_);
    Send("Input.insertText", {{"text", text}});
}

void CefBrowserHostCore::ImeCancelComposition()
{
    if (PostInputToUi(this, [](CefBrowserHostCore* host) { host->ImeCancelComposition(); })) return;
    // Forgotten along with the composition in the page, or a later finish would insert the text
    // that was just cancelled.
    ime_composition_.clear();
    Send("Input.imeSetComposition", {{"text", ""}, {"selectionStart", 0}, {"selectionEnd", 0}});
}

namespace cef_kit {

// Sets the resolver for the whole process, and an empty one turns the mapping off. It is read when
// files are chosen and not when the chooser opens, so a change also reaches choosers already open.
void SetFileChooserResolver(FileChooserResolver resolver)
{
    std::lock_guard<std::mutex> lock(g_chooser_mutex);
    g_chooser_resolver = std::move(resolver);
}

// Copies the screencast's counters. The cast relies on the host being a CefBrowserHostCore. With a
// null host or no screencast, as after Close, the stats keep their initial values.
FrameStats GetFrameStats(CefRefPtr<CefBrowserHost> host)
{
    FrameStats stats;
    auto* core = static_cast<CefBrowserHostCore*>(host.get());
    if (core && core->screencast_) {
        stats.received = core->screencast_->received();
        stats.delivered = core->screencast_->delivered();
        stats.latencies_ms = core->screencast_->latencies_ms();
    }
    return stats;
}

}  // namespace cef_kit
