// The kit's browser host: one page target of the headless browser, attached
// on its own session. The port's CefBrowserHostBase derives from it; every
// place the port changes is a virtual function here.
#ifndef CEF_KIT_BROWSER_HOST_CORE_H_
#define CEF_KIT_BROWSER_HOST_CORE_H_

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "devtools/connection.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_request_context.h"
#include "kit/scroll_gesture_source.h"
#include "kit/touch_selection_model.h"

#include "content/browser/favicon.h"

namespace content {
class NavigationController;
}

namespace blink_model {
class Page;
}
namespace cef_kit {
class Context;
class NativeEmbedPageModel;
class PageView;
class ScreencastDriver;
struct FrameStats;
struct PageMenuData;
FrameStats GetFrameStats(CefRefPtr<CefBrowserHost> host);
}

class CefBrowserHostCore : public CefBrowserHost {
public:
    struct CreateParams {
        CefRefPtr<CefClient> client;
        CefBrowserSettings settings;
        CefRefPtr<CefRequestContext> request_context;
        CefRefPtr<CefDictionaryValue> extra_info;
        CefWindowInfo window_info;
        bool is_popup = false;
    };

    explicit CefBrowserHostCore(const CreateParams& params);
    ~CefBrowserHostCore() override;

    // The browser and the main frame; null once the browser closed.
    CefRefPtr<CefBrowser> browser() const { return browser_; }
    CefRefPtr<CefFrame> main_frame() const;
    int identifier() const { return identifier_; }
    const std::string& session_id() const { return session_id_; }
    const std::string& target_id() const { return target_id_; }
    bool is_closed() const { return closed_; }
    bool is_popup() const { return is_popup_; }
    // The browser process died under this page; only closing is left.
    bool is_lost() const { return lost_; }
    // The page's type of a request it announced (Network.requestWillBeSent:
    // "Fetch", "XHR", ...), "" when not (yet) seen. UI thread.
    std::string AnnouncedRequestType(const std::string& network_id) const
    {
        auto it = requests_.find(network_id);
        return it == requests_.end() ? std::string() : it->second.type;
    }
    // Whether the page announced the request as made with a user gesture.
    bool AnnouncedWithGesture(const std::string& network_id) const
    {
        auto it = requests_.find(network_id);
        return it != requests_.end() && it->second.gesture;
    }
    // Whether the page is loading (from its frame's loading events).
    bool is_loading() const { return loading_; }
    // The main frame's load progress (0 to 1) as last reported.
    double load_progress() const { return progress_; }
    // The last committed main-frame URL, custom schemes mapped back.
    const std::string& url() const { return url_; }
    const std::string& title() const { return title_; }
    double device_scale_factor() const { return device_scale_factor_; }
    // Lays the page out again at its host's level of the context's host
    // zoom map (content/browser/host_zoom_map.h). UI thread.
    void ApplyHostZoom();
    double host_zoom_factor() const { return host_zoom_factor_; }
    // A view coordinate as the page's CSS pixels: a zoomed page has fewer.
    devtools::Json PageCoordinate(int view_coordinate) const
    {
        if (host_zoom_factor_ == 1.0) return view_coordinate;
        return view_coordinate / host_zoom_factor_;
    }
    // The image URL under the page's last context menu ("" when the menu was
    // not over an image); false before the page showed a menu. UI thread.
    bool LastContextMenuImage(std::string* url) const
    {
        if (!menu_seen_) return false;
        if (url) *url = menu_image_url_;
        return true;
    }
    // The page's navigation entries (content/browser/navigation_controller.h).
    content::NavigationController& GetController() { return *navigation_controller_; }

    // Sends a command on this page's session and waits for the reply (UI
    // thread; replies never need the UI thread).
    devtools::Reply Call(const std::string& method, devtools::Json params = devtools::Json::object());
    // Page.getNavigationHistory, asked again while a renderer swap leaves
    // the page without an active frame (half a second at most). Blocks.
    devtools::Reply CallNavigationHistory();
    // Sends without waiting; on_reply (optional) runs later on the UI thread.
    // A navigation (navigate, reload, history step) first waits for the
    // commands sent for the next document (WaitForDocumentCommands).
    void Send(const std::string& method, devtools::Json params = devtools::Json::object(),
              std::function<void(devtools::Reply)> on_reply = nullptr);
    // Sends a command that the page's next document must see (a domain, a
    // binding, a document script) without waiting for it: set-up steps go
    // out together instead of one round trip each. on_reply (optional) runs
    // later on the UI thread. False when the page is closed or unconnected:
    // nothing is sent and on_reply is failed at once.
    bool SendForNextDocument(const std::string& method, devtools::Json params = devtools::Json::object(),
                             std::function<void(devtools::Reply)> on_reply = nullptr);
    // Waits until every command sent for the next document is answered
    // (failed when the renderer is gone; 30 s at most). UI thread.
    void WaitForDocumentCommands();

    // Creation steps, UI thread: target, session, domains, first size.
    // False when the browser refused; the host is then closed.
    virtual bool Attach(const std::string& browser_context_id, const std::string& url);
    // The same for a page the browser opened (a popup).
    virtual bool AttachPopup(const std::string& target_id, const std::string& browser_context_id);
    // A page this one opened appeared: script without a gesture needs the
    // settings' permission; then the early request (OnPreBeforePopup, 500 ms
    // at most), OnBeforePopup and its browser.
    virtual void HandlePopupCreated(const devtools::Json& target_info);
    // The early request answered: adopt the window or close it.
    void AdoptPopup(const devtools::Json& target_info, int disposition, bool user_gesture);
    void RefusePopup(const std::string& target_id);
    // Every event of this page's session, on the UI thread, in order.
    virtual void OnProtocolEvent(const devtools::Message& message);
    // A gesture of the page's touches (UI thread); tells the observer.
    virtual void OnTouchGesture(cef_kit::Gesture gesture, int64_t now_nanos);
    // The browser's own target events for this page (title, URL, crash).
    virtual void OnTargetEvent(const devtools::Message& message);
    // The browser process is gone: the render-process-terminated callback.
    virtual void OnBrowserLost();
    // The page's renderer died (once a crash, before the client hears of it).
    virtual void RendererProcessDied() {}
    // A navigation entry committed (before the load handler hears of it):
    // the browser's entry id, whether it was a reload.
    virtual void DidCommitNavigationEntry(int entry_id, bool reload, bool main_frame, bool same_document)
    {
        (void)entry_id, (void)reload, (void)main_frame, (void)same_document;
    }
    // The entry the next main-frame document committed at url makes is
    // reported as display_url (its URL and display URL; the original URL
    // stays url). UI thread.
    void ShowNextEntryAs(const std::string& url, const std::string& display_url)
    {
        next_entry_display_ = {url, display_url};
    }
    // A key the page and the client's keyboard handler left alone (UI
    // thread).
    virtual void HandleUnhandledKey(const CefKeyEvent& event) { (void)event; }
    // Navigates the main frame (the URL as the page should see it).
    virtual void Navigate(const std::string& url, const std::string& extra_headers = "",
                          const std::vector<char>* post_data = nullptr);

    // CefBrowserHost
    CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
    void CloseBrowser(bool force_close) override;
    bool TryCloseBrowser() override;
    void SetFocus(bool focus) override;
    CefRefPtr<CefClient> GetClient() override { return client_; }
    CefRefPtr<CefRequestContext> GetRequestContext() override { return request_context_; }
    double GetZoomLevel() override { return zoom_level_; }
    void SetZoomLevel(double zoom_level) override;
    void Find(const CefString& search_text, bool forward, bool match_case, bool find_next) override;
    void StopFinding(bool clear_selection) override;
    void GetNavigationEntries(CefRefPtr<CefNavigationEntryVisitor> visitor, bool current_only) override;
    CefRefPtr<CefNavigationEntry> GetVisibleNavigationEntry() override;
    bool IsWindowRenderingDisabled() override { return true; }
    void WasResized() override;
    void WasHidden(bool hidden) override;
    void WasOccluded(bool occluded) override;
    void NotifyScreenInfoChanged() override;
    void Invalidate(PaintElementType type) override;
    void SendExternalBeginFrame() override;
    // The chosen files under the names given ("" keeps the file's own) to
    // the page's file input. UI thread.
    void SetRenamedInputFiles(int backend_node, const devtools::Json& files, const std::vector<std::string>& names);
    void SendKeyEvent(const CefKeyEvent& event) override;
    void SendMouseClickEvent(const CefMouseEvent& event, CefMouseButtonType type, bool mouse_up,
                             int click_count) override;
    void SendMouseMoveEvent(const CefMouseEvent& event, bool mouse_leave) override;
    void SendMouseWheelEvent(const CefMouseEvent& event, int delta_x, int delta_y) override;
    void SendTouchEvent(const CefTouchEvent& event) override;
    // One protocol event for all the points. Input calls may come from any
    // thread; they are sent from the UI thread.
    void SendTouchEventList(const std::vector<CefTouchEvent>& events) override;
    // Asked first for every touch list on the UI thread; true keeps the list
    // from the page (it is not dispatched). Null removes it.
    using TouchInputFilter = std::function<bool(const std::vector<CefTouchEvent>& events)>;
    void SetTouchInputFilter(TouchInputFilter filter) { touch_input_filter_ = std::move(filter); }
    // The page's own reading of its touches (the port's off-screen view),
    // handed each touch list the page is about to get (view pixels, the
    // monotonic time in nanoseconds) on the UI thread, before the browser has
    // it. True means the host took the scroll of the stroke now down: the
    // browser then gets a touchCancel in place of that list and nothing more
    // of the stroke, while the view goes on hearing it until its last finger
    // lifts. The browser's own rules (moves sent uncancelable to a busy page)
    // cannot undo a move it never got.
    class PageTouchView {
    public:
        virtual ~PageTouchView() = default;
        virtual bool OnPageTouches(const std::vector<CefTouchEvent>& events, int64_t now_nanos) = 0;
    };
    // The page owns the view until it closes or another replaces it; null
    // removes it.
    void SetPageTouchView(std::shared_ptr<PageTouchView> view) { page_touch_view_ = std::move(view); }
    // Hears the scroll and fling gestures of the touches that reach the
    // page, on the UI thread. Null removes it.
    void SetGestureObserver(cef_kit::ScrollGestureSource::Observer observer) { gesture_observer_ = std::move(observer); }
    // Hears the page's touch-selection events (handles shown, moved,
    // cleared, dragged; the insertion handle tapped) with the selection, on
    // the UI thread. Null removes it.
    void SetTouchSelectionObserver(cef_kit::TouchSelectionModel::Sink observer)
    {
        touch_selection_observer_ = std::move(observer);
    }
    const cef_kit::TouchSelectionModel& touch_selection() const { return touch_selection_; }
    // Set whenever the page asks for a context menu; the touch-selection
    // client reads and clears it.
    bool context_menu_requested() const { return context_menu_requested_; }
    void set_context_menu_requested(bool requested) { context_menu_requested_ = requested; }
    // While set the page's context menus are not shown.
    void set_touch_selection_menu_showing(bool showing) { touch_selection_menu_showing_ = showing; }
    void SendCaptureLostEvent() override {}
    // Input.dispatchDragEvent with the data entered last (drag_input.cpp).
    void DragTargetDragEnter(CefRefPtr<CefDragData> drag_data, const CefMouseEvent& event,
                             CefDragOperationsMask allowed_ops) override;
    void DragTargetDragOver(const CefMouseEvent& event, CefDragOperationsMask allowed_ops) override;
    void DragTargetDragLeave() override;
    void DragTargetDrop(const CefMouseEvent& event) override;
    // End the drag the page started (intercepted): dropped where it ended,
    // or cancelled.
    void DragSourceEndedAt(int x, int y, CefDragOperationsMask op) override;
    void DragSourceSystemDragEnded() override;
    int GetWindowlessFrameRate() override { return settings_.windowless_frame_rate; }
    void SetWindowlessFrameRate(int frame_rate) override { settings_.windowless_frame_rate = frame_rate; }
    void ImeSetComposition(const CefString& text, const std::vector<CefRange>& underlines,
                           const CefRange& replacement_range, const CefRange& selection_range) override;
    void ImeCommitText(const CefString& text, const CefRange& replacement_range, int relative_cursor_pos) override;
    void ImeFinishComposingText(bool keep_selection) override;
    void ImeCancelComposition() override;
    void SetAudioMuted(bool mute) override { muted_ = mute; }
    bool IsAudioMuted() override { return muted_; }

    // Page services. Callbacks run once on the UI thread; an empty result
    // means failure (logged).
    // Replaces the user agent of this page's requests and navigator ("" restores it).
    void SetUserAgentOverride(const std::string& user_agent);
    // Emulates a page without network (requests fail, navigator.onLine false).
    void SetNetworkOffline(bool offline);
    // The page as a PDF document.
    void PrintToPdf(std::function<void(std::vector<uint8_t> pdf)> callback);
    // The page as an MHTML archive.
    void CaptureMhtml(std::function<void(std::string mhtml)> callback);

    // History, for the browser object.
    bool CanGoBack();
    bool CanGoForward();
    void GoBack() { GoBy(-1); }
    void GoForward() { GoBy(1); }
    bool CanGoBy(int steps);
    void GoBy(int steps);
    void Reload(bool ignore_cache);
    void StopLoad();
    // Runs script in the main frame without a result.
    void ExecuteJavaScript(const std::string& code, const std::string& script_url, int start_line);

    // Script with a result. The callback runs once on the UI thread with the
    // converted result (kit/value_conversion.h), or a null value and the
    // exception text; a closed or lost page answers at once with an error.
    // world "" is the page's own; any other name is an isolated world of the
    // kit's, invisible to the page, made on first use.
    using ScriptCallback = std::function<void(CefRefPtr<CefValue> result, const std::string& exception)>;
    virtual void EvaluateScript(const std::string& code, ScriptCallback callback, const std::string& world = "");
    // Calls function_source (a function expression) with JSON arguments.
    virtual void CallFunction(const std::string& function_source, const devtools::Json& arguments,
                              ScriptCallback callback, const std::string& world = "");
    // Runs source in every new document before its own scripts; returns an
    // identifier for removal ("" when the page is closed). Sent without
    // waiting: a refusal is only logged.
    std::string AddDocumentStartScript(const std::string& source, const std::string& world = "");
    void RemoveDocumentStartScript(const std::string& identifier);
    // Makes window[name](string) call handler on the UI thread with the
    // string, in the given world, in this and every later document (a named
    // world gets it when it is made). False when the page is closed.
    bool AddBinding(const std::string& name, std::function<void(const std::string& payload)> handler,
                    const std::string& world = "");
    void RemoveBinding(const std::string& name);
    // The page's own script context of a frame, as the browser names it.
    struct PageContext {
        std::string origin;
        std::string frame_id;
    };
    // A main-world binding whose calls say which context made them (the
    // origin and frame come from the browser, not from the payload).
    using ContextBindingHandler = std::function<void(const std::string& payload, int context_id, const PageContext&)>;
    bool AddContextBinding(const std::string& name, ContextBindingHandler handler);

    // Page icons: the observer (owned, dropped at close) hears the page's
    // navigations, loads and icon lists; set before the first navigation.
    void SetIconObserver(std::unique_ptr<content::PageIconsObserver> observer);
    content::PageIconsObserver* icon_observer() const { return icon_observer_.get(); }
    // Fetches url in the page (its cookies, its cache unless bypassed) and
    // answers on the UI thread with the frames of at most max_bitmap_size
    // a side (0: any). Returns the download's id.
    int DownloadImage(const std::string& url, bool is_favicon, int preferred_size, int max_bitmap_size,
                      bool bypass_cache, content::ImageDownloadCallback callback);
    // The URL of the main frame's document as the page shows it.
    const std::string& GetVisibleURL() const { return url_; }

    // The page shim's answers (page_role_shim.cpp), UI thread: an expression
    // for the shim's world of the given context (a chooser's answer closes
    // it), and a context-menu command the client chose (-1: none), with the
    // menu's dismissal.
    void AnswerPageShim(int context, const std::string& expression, bool chooser);
    void RunMenuCommand(const cef_kit::PageMenuData& data, int command_id, int event_flags);

    // The request handler's answer to the certificate error that paused the
    // browser's request event_id (the main frame's request_id); UI thread.
    void AnswerCertificateError(int event_id, const std::string& request_id, bool proceed, cef_errorcode_t code,
                                const std::string& error, const std::string& url);

protected:
    // The frame pixels in device size, on the UI thread.
    virtual void DeliverFrame(const void* bgra, int width, int height);
    // Called when the page's history may have changed.
    virtual void OnLoadingStateChanged(bool loading);
    // Marks the history read at the last commit stale when a command changes it.
    void NoteHistoryCommand(const std::string& method);
    CefRefPtr<CefRenderHandler> render_handler() const;

    CefRefPtr<CefClient> client_;
    CefBrowserSettings settings_;
    CefRefPtr<CefRequestContext> request_context_;

private:
    friend class cef_kit::NativeEmbedPageModel;
    friend class blink_model::Page;
    friend class cef_kit::PageView;
    friend class cef_kit::ScreencastDriver;
    friend cef_kit::FrameStats cef_kit::GetFrameStats(CefRefPtr<CefBrowserHost> host);
    struct History {
        int current = -1;
        std::vector<std::pair<std::string, std::string>> entries;  // url, title
        std::vector<int> ids;
        std::vector<std::string> transitions;  // "link", "reload", "form_submit", ...
    };
    History GetHistory();
    // Empty for a failed read; the caller logs the failure (for a commit's
    // read, the navigation controller does).
    static History HistoryFrom(const devtools::Reply& read);
    // The URL an entry is reported under.
    std::string DisplayUrlOf(int entry_id, const std::string& url) const;
    void Close();
    void ApplyViewSize();
    void HandleDialog(const devtools::Message& message);
    void SetTitle(const std::string& title);
    bool ReadView(CefRect* view);
    bool SetUpSession(const std::string& browser_context_id);
    bool HandleScriptEvent(const devtools::Message& message);
    int WorldContext(const std::string& world);
    void FinishScript(const devtools::Reply& reply, const ScriptCallback& callback);
    void RefreshTitle();
    void HandleConsole(const devtools::Message& message);
    void HandleFileChooser(const devtools::Json& params);
    // Security.certificateError: a request of this page is paused for an answer.
    void HandleCertificateError(const devtools::Json& params);
    // Navigation reports: history refresh and the committed entry, judged
    // against the history before the commit. history: the history after
    // the commit when the caller has just read it (else it is read here).
    void ReportCommit(CefRefPtr<CefFrame> frame, const std::string& url, bool main_frame, bool same_document,
                      int subframe_type = 0, const History* history = nullptr);
    void ReportProgress(double progress);
    void ReportRequestEvent(const devtools::Message& message);
    void ReportCrash(const std::string& status);

    int identifier_;
    std::string session_id_;
    std::string target_id_;

public:
    // The document edges the view touched at the page's last report
    // (cef_kit::kPageEdge* bits; 0 before any). UI thread.
    int page_edges() const { return page_edges_; }
    // The render handler's answer for the selection handles of this
    // orientation when they last showed ((0, 0) before). UI thread.
    CefSize touch_handle_size(int orientation) const
    {
        auto it = touch_handle_sizes_.find(orientation);
        return it == touch_handle_sizes_.end() ? CefSize() : it->second;
    }
    // The visible page's security level (cef_kit::SecurityLevel) from the
    // connection its document came over. UI thread.
    int GetSecurityLevel() const;
    // That connection with the certificate chain the browser holds for the
    // page's origin; null when the page came over none. The first call for
    // a page waits for the browser. UI thread.
    CefRefPtr<CefSSLStatus> GetVisibleSSLStatus();
    // The input method's composition in the focused editable's text as the
    // page last reported it (collapsed once it ended). UI thread.
    CefRange composition_range() const { return composition_range_; }

protected:
    // After each change of page_edges() (UI thread).
    virtual void OnPageEdgesChanged() {}
    // Sees the touches that reach the page.
    cef_kit::ScrollGestureSource scroll_gestures_{
        [this](cef_kit::Gesture gesture, int64_t now_nanos) { OnTouchGesture(gesture, now_nanos); }};
    // Fed by the render shim's selection reports and the page's touches.
    cef_kit::TouchSelectionModel touch_selection_{[this](int event, const cef_kit::SelectionBounds& bounds) {
        if (touch_selection_observer_) touch_selection_observer_(event, bounds);
    }};
    cef_kit::TouchSelectionModel::Sink touch_selection_observer_;

private:
    // A touch held still past the long-press time selects the word under it.
    cef_kit::GestureRecognizer long_press_{false, [this](const cef_kit::TouchGesture& gesture) {
        if (gesture.type == cef_kit::TouchGesture::LONG_PRESS) SelectWordAt(gesture.x, gesture.y);
    }};
    int64_t long_press_due_ms_ = 0;  // the timer posted for the recogniser
    // A main-frame document's connection, from its response; the visible
    // page's once it commits.
    struct PageSecurity {
        std::string loader_id;
        std::string url, origin;  // as the browser names them
        bool tls = false;
        bool certificate_error = false;
        bool chain_read = false;
        std::vector<std::string> chain;  // DER, the site's certificate first
    };
    std::vector<PageSecurity> document_connections_;  // the recent main-frame documents', oldest first
    PageSecurity visible_security_;
    std::set<std::string> proceeded_certificate_errors_;  // main-frame request ids the client let through
    void NoteDocumentConnection(const devtools::Json& params);
    void FeedLongPress(const std::vector<CefTouchEvent>& points, int64_t now_nanos);
    // Page pixels, through the render shim.
    void SelectWordAt(float x, float y);
    void SendPageTouches(const std::vector<CefTouchEvent>& events, int64_t now_nanos);
    void DispatchPageTouches(const std::vector<CefTouchEvent>& events, int64_t now_nanos);

private:
    std::string window_id_;
    std::string loader_id_;
    std::string load_error_loader_;  // the navigation whose load error went out
    int document_status_ = 0;
    bool closed_ = false;
    bool lost_ = false;  // the browser process went away under this page
    bool created_ = false;
    bool is_popup_ = false;
    bool loading_ = false;
    bool hidden_ = false;
    bool muted_ = false;
    double zoom_level_ = 0;
    double device_scale_factor_ = 1.0;
    double host_zoom_factor_ = 1.0;
    bool metrics_overridden_ = false;
    // Device-metrics emulation for the view's ratio and the host zoom.
    void ApplyDeviceMetrics(const CefRect& view);
    std::string url_;
    std::string title_;
    CefRefPtr<CefBrowser> browser_;
    CefRefPtr<CefFrame> frame_;
    std::map<int, CefTouchEvent> touches_;
    TouchInputFilter touch_input_filter_;
    std::shared_ptr<PageTouchView> page_touch_view_;
    // The fingers down of a stroke the host took: none of its lists reach
    // the browser.
    std::set<int> withheld_fingers_;
    cef_kit::ScrollGestureSource::Observer gesture_observer_;
    int page_edges_ = 0;
    std::map<int, CefSize> touch_handle_sizes_;
    CefRange composition_range_;
    // The text of the composition the kit set and has not ended.
    std::string ime_composition_;
    bool touch_emulation_ = false;
    // Accessibility.enable while on; the manager reads the tree (accessibility.cpp).
    void SetAccessibilityState(int state) override;
    CefRefPtr<CefAccessibilityManager> GetAccessibilityManager() override;
    void DetachAccessibility();
    CefRefPtr<CefAccessibilityManager> accessibility_;
    bool accessibility_on_ = false;
    // The page shim's render events (render_shim.cpp).
    void InstallRenderShim();
    void HandleRenderShimEvent(const std::string& payload);
    // The page shim's page roles (page_role_shim.cpp).
    void InstallPageRoleShim();
    void HandlePageRoleEvent(const std::string& payload);
    // Main-world media reports (detached players, Web Audio) from context.
    void HandlePageMediaEvent(const std::string& payload, int context);
    void ReportMediaState(int media_type, int state);
    // The page is heard while any of its script contexts (the isolated
    // world's and the main world's of each frame) has a heard player; a
    // context that goes away is heard no more.
    void SetContextAudible(int context, bool audible);
    std::set<int> audible_contexts_;
    bool chooser_open_ = false;  // a date/time chooser waits for the client
    int binding_context_ = 0;    // the execution context of the binding call being handled
    // Frame size of the last frame, for the first frame of a new size.
    int last_frame_width_ = 0;
    int last_frame_height_ = 0;
    CefRect last_view_;
    // Drags: the data entered into the page, the page's own intercepted drag.
    void HandleDragIntercepted(const devtools::Json& params);
    void AddImageUnderPress(CefRefPtr<CefDragData> drag);
    void ReadImageUnderPress(const CefPoint& point);
    struct PressImage {
        CefPoint point;
        bool ready = false;
        std::string name;
        std::vector<uint8_t> bytes;
    };
    PressImage press_image_;
    bool menu_seen_ = false;
    bool context_menu_requested_ = false;
    bool touch_selection_menu_showing_ = false;
    bool media_started_ = false;  // set by the page's first playing media
    std::string menu_image_url_;  // as the browser names it
    int press_image_generation_ = 0;
    devtools::Json target_drag_ = devtools::Json::object();
    devtools::Json source_drag_;  // null while the page drags nothing
    CefPoint last_mouse_;         // where the page's drag started
    std::map<std::string, int> world_contexts_;  // main-frame world name -> context id ("" the page's)
    // The commands sent for the next document and not answered yet, and the
    // browser's identifiers of the document scripts by the kit's; the IO
    // thread counts the answers and notes the identifiers.
    struct DocumentCommands {
        std::mutex mutex;
        std::condition_variable answered;
        int unanswered = 0;
        std::map<std::string, std::string> script_identifiers;
    };
    std::shared_ptr<DocumentCommands> document_commands_ = std::make_shared<DocumentCommands>();
    uint64_t next_document_script_ = 1;
    // SendForNextDocument with on_answer run on the IO thread, under the
    // commands' lock, before the answer is counted.
    // The context while the page is open and connected; otherwise on_reply
    // (optional) is failed with "browser closed" at once and null returned.
    cef_kit::Context* ConnectedContext(const std::function<void(devtools::Reply)>& on_reply);
    bool SendCounted(const std::string& method, devtools::Json params,
                     std::function<void(const devtools::Reply&, DocumentCommands&)> on_answer,
                     std::function<void(devtools::Reply)> on_reply);
    std::map<std::string, std::function<void(const std::string&)>> bindings_;
    std::map<std::string, ContextBindingHandler> context_bindings_;
    std::map<int, PageContext> page_contexts_;  // every frame's page context by id
    std::set<std::string> subframes_seen_;
    std::vector<int> history_ids_;      // entry ids at the last commit
    std::pair<std::string, std::string> next_entry_display_;  // url, display URL
    std::map<int, std::string> entry_display_urls_;           // by the browser's entry id
    int history_current_ = -1;
    // history_ids_ and history_current_ are still the browser's: read at a
    // commit, with no load start or history command since.
    bool history_fresh_ = false;
    // Counts the changes of history_fresh_: a commit or anything that may
    // move the entries.
    uint64_t history_generation_ = 0;
    void SetHistoryFresh(bool fresh)
    {
        history_fresh_ = fresh;
        ++history_generation_;
    }
    // The history read with the set-up commands, for the load-state reports
    // before the first commit (which would otherwise each wait for a read,
    // while the first navigation may be swapping the page's renderer); good
    // while history_generation_ is the one it was sent at.
    struct SetUpHistory {
        std::mutex mutex;
        bool answered = false;
        devtools::Reply reply;
        uint64_t generation = 0;
    };
    std::shared_ptr<SetUpHistory> set_up_history_;
    void ReadSetUpHistory();
    // The set-up read while still good, else false.
    bool SetUpHistoryStillGood(History* history);
    // The main frame announced a navigation that moves no history entry
    // (a new document, a reload) since its last load start.
    bool plain_navigation_started_ = false;
    std::string visible_pending_url_;   // a commit waiting for its first frame
    std::unique_ptr<content::PageIconsObserver> icon_observer_;
    int next_image_download_ = 0;
    std::multiset<std::string> icon_fetches_;  // browser URLs of downloads not yet sent
    void HandleIconEvent(const devtools::Message& message);
    double navigation_start_s_ = 0;     // the main frame's "init" lifecycle event
    double progress_ = 0;
    bool crash_reported_ = false;
    struct WindowOpen {
        bool seen = false;
        bool gesture = false;
        int disposition = 0;
        std::string url;
    };
    WindowOpen window_open_;  // the page's last Page.windowOpen
    std::vector<devtools::Json> created_popups_;  // waiting for their Page.windowOpen
    void DecidePopup(const devtools::Json& target_info);
    struct PendingRequest {
        std::string url;
        std::string method;
        std::map<std::string, std::string> headers;
        std::string frame_id;
        std::string type;  // the protocol's resource type ("Document" for navigations)
        bool gesture = false;
    };
    std::map<std::string, PendingRequest> requests_;  // by request id, until it finished or failed
    std::unique_ptr<cef_kit::ScreencastDriver> screencast_;
    // A new page's screencast waits for the rest of its creating task (which
    // usually sizes it) or its first navigation, whichever comes first: a
    // resize of a running screencast takes a restart.
    bool screencast_start_pending_ = false;
    void StartPendingScreencast();
    std::unique_ptr<content::NavigationController> navigation_controller_;
    IMPLEMENT_REFCOUNTING(CefBrowserHostCore);
};

#endif
