// The framework client of one web view: turns the framework's callbacks
// into calls on the host's handler, keeps the view's browser, its popups
// and its page-load counters, and owns the popup-creation protocol.
#ifndef MIVO_PEXA_HANDLER_DELEGATE_H
#define MIVO_PEXA_HANDLER_DELEGATE_H

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "cef_delegate/pexa_key_code_tables.h"
#include "cef_delegate/pexa_page_objects.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "cef_delegate/pexa_render_handler.h"
#include "include/cef_client.h"
#include "include/cef_image.h"
#include "pexa_handler.h"
#include "port/components/viz/service/frame_sinks/root_compositor_frame_sink_impl_mivo.h"
#include "port/content/browser/date_time_chooser/date_time_chooser_connection.h"
#include "port/content/browser/renderer_host/input/input_router_boost_mivo.h"

class CefBrowserHostBase;

namespace MIVO {
namespace Pexa {

class PexaEventHandler;
class TouchSelectionMenu;

class PexaHandlerDelegate : public CefClient,
                            public CefLifeSpanHandler,
                            public CefLoadHandler,
                            public CefRequestHandler,
                            public CefDisplayHandler,
                            public CefDownloadHandler,
                            public CefFocusHandler,
                            public CefJSDialogHandler,
                            public CefDialogHandler,
                            public CefContextMenuHandler,
                            public CefFindHandler,
                            public CefKeyboardHandler,
                            public CefPortPageHandler,
                            public CefPermissionHandler {
public:
    // Null when the object cannot be made (logged).
    static CefRefPtr<PexaHandlerDelegate> Create(std::shared_ptr<PexaPreferenceDelegate> preference,
                                                 CefRefPtr<PexaRenderHandler> render_handler,
                                                 std::shared_ptr<PexaFindDelegate> find_delegate,
                                                 bool is_enhance_surface, void* window);

    void RegisterPexaHandler(std::shared_ptr<PexaHandler> handler);
    // Whether HTTP challenges can reach a host handler (any thread).
    bool AnswersAuth() const { return answers_auth_; }
    std::shared_ptr<PexaHandler> GetPexaHandler() const { return pexa_handler_; }
    void RegisterDownloadListener(std::shared_ptr<PexaDownloadListener> listener) { download_listener_ = listener; }
    void RegisterReleaseSurfaceListener(std::shared_ptr<PexaReleaseSurfaceListener> listener)
    {
        release_surface_listener_ = listener;
    }
    // Script-object calls read the callback on pool threads too.
    void RegisterScriptCallback(std::shared_ptr<PexaScriptCallback> callback)
    {
        std::atomic_store(&script_callback_, callback);
    }
    void RegisterAppClientExtensionListener(std::shared_ptr<PexaAppClientExtensionListener> listener)
    {
        app_client_extension_listener_ = listener;
    }
    void SetWindowId(int32_t window_id) { window_id_ = window_id; }

    // A new reference to the browser; null before creation and after close.
    CefRefPtr<CefBrowser> GetBrowser() { return browser_; }
    // The view's input path; it gets the browser once it is created.
    void SetEventHandler(std::shared_ptr<PexaEventHandler> handler) { event_handler_ = std::move(handler); }
    // Between a drag's enter and its end mouse events skip the page.
    void SetDragging(bool dragging) { is_dragging_ = dragging; }
    bool IsDragging() const { return is_dragging_; }
    // Ids of 0 are ignored.
    void SetPexaId(uint32_t id)
    {
        if (id != 0) pexa_id_ = id;
    }
    uint32_t GetPexaId() const { return pexa_id_; }
    // The view's node in the performance-manager graph: the page's media
    // and sound reports keep its playing and audible state (0: none).
    void SetPageNode(int64_t page_node) { page_node_ = page_node; }
    // Registers the window with the native-window tracker and keeps its id
    // as the view's widget (the GPU side looks the window up by it). The
    // registration is never removed.
    void SetNativeWindow(void* window);
    uint32_t GetAcceleratedWidget() const { return accelerated_widget_; }
    // In begin-frame mode ("enable-begin-frame-control"): the view's root
    // sink, whose vsync-driven begin frames each ask the page for a frame.
    void StartBeginFrames();
    void* GetNativeWindow() const { return native_window_; }
    // Closes the browser (forced) and forgets it.
    void OnDestroy();
    // The host's answer to an early window request.
    void NotifyPopupWindowResult(bool result);
    // Script objects a popup view registers before its browser exists.
    void SavaLumoJSFunctionForPopup(const std::string& object_name, const std::vector<std::string>& method_list,
                                    int32_t object_id);
    std::vector<std::string> GetHandlerStringList();
    // Native script objects the host registers directly: the first count
    // names and callbacks (below 0 counts as 0; a later duplicate name
    // wins) replace the whole method map of an earlier object of that
    // name. Any thread; calls may read the map on a pool thread meanwhile.
    void RegisterNativeLumoJSFunction(const char* object_name, const char** method_names,
                                      const std::vector<PexaNativeMethodCallback>& callbacks, int32_t count);
    bool HasNativeScriptObject(const std::string& object_name);

    // CefClient script-object calls (UI thread, or the pool for objects
    // with automatic ids).
    int GetJavaScriptResult(CefRefPtr<CefListValue> args, const CefString& method, const CefString& object_name,
                            CefRefPtr<CefListValue> result, int routing_id, int object_id) override;
    bool HasJavaScriptObjectMethods(int object_id, const CefString& method) override;
    void GetJavaScriptObjectMethods(int object_id, CefRefPtr<CefValue> returned_method_names) override;
    void RemoveJavaScriptObjectHolder(int holder, int object_id) override;
    void RemoveTransientJavaScriptObject() override;
    // The last page icon (pixels owned by the icon source, valid until the
    // next icon). Any thread.
    bool GetFavicon(const void** data, size_t& width, size_t& height, int32_t& color_type, int32_t& alpha_type);
    void OnReceivedIcon(const void* data, int width, int height, int color_type, int alpha_type) override;
    void OnReceivedIconUrl(const CefString& image_url, const void* data, int width, int height, int color_type,
                           int alpha_type) override;
    void OnReceivedTouchIconUrl(CefRefPtr<CefBrowser> browser, const CefString& icon_url, bool precomposed) override;
    void OnGetImageForContextNode(CefRefPtr<CefImage> image);
    void OnGetImageFromCache(CefRefPtr<CefImage> image);
    void OnScaleChanged(CefRefPtr<CefBrowser> browser, float old_page_scale, float new_page_scale);
    float GetPageScale() const { return page_scale_; }
    bool IsFocusAccepted() const { return focus_accepted_; }
    void ClearFocusAccepted() { focus_accepted_ = false; }
    // Set when the view lost focus while paused: it takes focus back when
    // it continues.
    bool IsRefocusOnContinue() const { return refocus_on_continue_; }
    void SetRefocusOnContinue(bool refocus) { refocus_on_continue_ = refocus; }
    int32_t AccessCount() const { return access_count_; }
    int32_t SuccessCount() const { return success_count_; }
    int32_t FailureCount() const { return failure_count_; }
    bool IsClosing() const { return closing_; }
    size_t PopupCount() const { return popup_browsers_.size(); }

    // The geolocation, permission and screen-capture prompts.
    void OnGeolocationShow(const CefString& origin) override;
    void OnGeolocationHide() override;
    void OnPermissionRequest(CefRefPtr<CefAccessRequest> request) override;
    void OnScreenCaptureRequest(CefRefPtr<CefScreenCaptureAccessRequest> request) override;
    void OnPermissionRequestCanceled(CefRefPtr<CefAccessRequest> request) override;
    CefRefPtr<CefPermissionHandler> GetPermissionHandler() override { return this; }

    // CefClient
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    CefRefPtr<CefDialogHandler> GetDialogHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
    CefRefPtr<CefFindHandler> GetFindHandler() override { return this; }
    CefRefPtr<CefFocusHandler> GetFocusHandler() override { return this; }
    CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefPortPageHandler> GetPortPageHandler() override { return this; }
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return render_handler_.get(); }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& name,
                                  CefRefPtr<CefListValue> arguments) override;

    // CefLifeSpanHandler
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                       const CefString& target_frame_name, WindowOpenDisposition target_disposition,
                       bool user_gesture, const CefPopupFeatures& popup_features, CefWindowInfo& window_info,
                       CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                       CefRefPtr<CefDictionaryValue>& extra_info, bool* no_javascript_access) override;
    // False holds the window until NotifyPopupWindowResult.
    bool OnPreBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                          WindowOpenDisposition target_disposition, bool user_gesture,
                          CefRefPtr<CefPopupWindowCallback> callback) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    // CefLoadHandler
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, TransitionType transition_type) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status_code) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode error_code,
                     const CefString& error_text, const CefString& failed_url) override;
    void OnResourceLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequest> request, bool is_main_frame,
                             bool has_user_gesture, int error_code, const CefString& error_text) override;
    void OnHttpError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequest> request, bool is_main_frame,
                     bool has_user_gesture, CefRefPtr<CefResponse> response) override;
    void OnRefreshAccessedHistory(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url,
                                  bool is_reload) override;
    void OnPageVisible(CefRefPtr<CefBrowser> browser, const CefString& url, bool success) override;
    void OnFirstContentfulPaint(int64_t navigation_start_tick, int64_t first_contentful_paint_ms) override;
    void OnDataResubmission(CefRefPtr<CefBrowser> browser, CefRefPtr<CefCallback> callback) override;
    void OnNavigationEntryCommitted(CefRefPtr<CefLoadCommittedDetails> details) override;

    // CefRequestHandler
    bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                        bool user_gesture, bool is_redirect) override;
    bool GetAuthCredentials(CefRefPtr<CefBrowser> browser, const CefString& origin_url, bool is_proxy,
                            const CefString& host, int port, const CefString& realm, const CefString& scheme,
                            CefRefPtr<CefAuthCallback> callback) override;
    bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error, const CefString& request_url,
                            CefRefPtr<CefSSLInfo> ssl_info, CefRefPtr<CefCallback> callback) override;
    bool OnSelectClientCertificate(CefRefPtr<CefBrowser> browser, bool is_proxy, const CefString& host, int port,
                                   const std::vector<CefString>& key_types, const std::vector<CefString>& issuers,
                                   CefRefPtr<CefSelectClientCertificateCallback> callback) override;
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) override;
    // The cookie filter (IO thread).
    bool CanSendCookie();
    bool CanSaveCookie();

    // CefDisplayHandler
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
    bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, int level, const CefString& message,
                          const CefString& source, int line) override;
    void OnLoadingProgressChange(CefRefPtr<CefBrowser> browser, double progress) override;

    // CefDownloadHandler
    bool OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                          const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) override;

    // CefFocusHandler
    bool OnSetFocus(CefRefPtr<CefBrowser> browser, FocusSource source) override;

    // CefJSDialogHandler
    bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& origin_url, JSDialogType dialog_type,
                    const CefString& message_text, const CefString& default_prompt_text,
                    CefRefPtr<CefJSDialogCallback> callback, bool& suppress_message) override;
    bool OnBeforeUnloadDialog(CefRefPtr<CefBrowser> browser, const CefString& message_text, bool is_reload,
                              CefRefPtr<CefJSDialogCallback> callback) override;

    // CefDialogHandler
    bool OnFileDialog(CefRefPtr<CefBrowser> browser, FileDialogMode mode, const CefString& title,
                      const CefString& default_file_path, const std::vector<CefString>& accept_filters,
                      CefRefPtr<CefFileDialogCallback> callback) override;

    // CefContextMenuHandler
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
    bool RunContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model,
                        CefRefPtr<CefRunContextMenuCallback> callback) override;
    bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefContextMenuParams> params, int command_id, int event_flags) override;
    void OnContextMenuDismissed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
    bool RunQuickMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefPoint& location,
                      const CefSize& size, int edit_state_flags, CefRefPtr<CefRunQuickMenuCallback> callback) override;
    void OnQuickMenuDismissed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;

    // CefFindHandler
    void OnFindResult(CefRefPtr<CefBrowser> browser, int identifier, int count, const CefRect& selection_rect,
                      int active_match_ordinal, bool final_update) override;

    // CefKeyboardHandler
    bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                       bool* is_keyboard_shortcut) override;
    bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event) override;

    // CefPortPageHandler
    void OnSelectPopupMenu(CefRefPtr<CefBrowser> browser, const CefRect& bounds, int item_height,
                           double item_font_size, int selected_item, const std::vector<CefSelectPopupItem>& items,
                           bool right_aligned, bool allow_multiple_selection,
                           CefRefPtr<CefSelectPopupCallback> callback) override;
    void OnDateTimeChooserPopup(CefRefPtr<CefBrowser> browser, const CefDateTimeChooserParams& chooser,
                                const std::vector<CefDateTimeSuggestion>& suggestions,
                                CefRefPtr<CefDateTimeChooserCallback> callback) override;
    void OnDateTimeChooserClose() override;
    bool OnCursorChange(CefRefPtr<CefBrowser> browser, int type, const CefCursorInfo& info) override;
    void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) override;
    void OnAudioStateChanged(CefRefPtr<CefBrowser> browser, bool audible) override;
    void OnMediaStateChanged(CefRefPtr<CefBrowser> browser, int media_type, int state) override;
    void OnFormEditingStateChanged(CefRefPtr<CefBrowser> browser, bool is_editing, uint64_t form_id) override;

private:
    PexaHandlerDelegate(std::shared_ptr<PexaPreferenceDelegate> preference, CefRefPtr<PexaRenderHandler> render_handler,
                        std::shared_ptr<PexaFindDelegate> find_delegate, bool is_enhance_surface, void* window);
    // The browser side's dialog as it came off the chooser pipe, to the host.
    void ShowDateTimeChooser(const content::DateTimeDialogValue& value);
    void CountLoad(bool success);
    void ReportError(const std::string& type, int32_t code, const std::string& description);
    bool ReportKey(const CefKeyEvent& event, bool pre);
    void CopyImageToPasteboard(CefRefPtr<CefImage> image);

    std::list<CefRefPtr<CefBrowser>> popup_browsers_;
    CefRefPtr<CefBrowser> browser_;
    std::atomic<bool> answers_auth_{false};
    bool closing_ = false;
    std::shared_ptr<PexaEventHandler> event_handler_;
    bool is_dragging_ = false;
    std::shared_ptr<PexaPreferenceDelegate> preference_delegate_;
    CefRefPtr<PexaRenderHandler> render_handler_;
    InputEventState input_event_state_;
    std::shared_ptr<PexaDownloadListener> download_listener_;
    std::shared_ptr<PexaReleaseSurfaceListener> release_surface_listener_;
    std::shared_ptr<PexaHandler> pexa_handler_;
    std::shared_ptr<PexaScriptCallback> script_callback_;
    std::shared_ptr<PexaFindDelegate> find_delegate_;
    std::shared_ptr<PexaAppClientExtensionListener> app_client_extension_listener_;
    std::shared_ptr<PexaGeolocationCallback> geolocation_callback_;
    // A page's picker reaches the host through the browser's chooser pipe.
    std::shared_ptr<content::DateTimeChooserConnection> date_time_chooser_;
    // The page's touch scrolls boost the processor as the input router's do.
    std::shared_ptr<content::InputRouterBoost> scroll_boost_;
    std::shared_ptr<TouchSelectionMenu> touch_selection_menu_;  // the main page's quick menu by touch
    // Gives the page its off-screen view, which hears its touches before the
    // browser does (the page owns it).
    void InstallTouchView(CefBrowserHostBase* page);
    bool is_enhance_surface_ = false;
    void* native_window_ = nullptr;
    std::string context_image_url_;
    std::mutex icon_lock_;
    const void* icon_data_ = nullptr;
    size_t icon_width_ = 0;
    size_t icon_height_ = 0;
    int32_t icon_color_type_ = -1;
    int32_t icon_alpha_type_ = -1;
    uint32_t pexa_id_ = 0;
    std::atomic<int64_t> page_node_{0};
    int32_t access_count_ = 0;
    int32_t success_count_ = 0;
    int32_t failure_count_ = 0;
    int32_t window_id_ = 0;
    bool focus_accepted_ = false;
    bool refocus_on_continue_ = false;
    CefRefPtr<CefPopupWindowCallback> pending_popup_callback_;
    float page_scale_ = 100.0f;
    std::vector<uint64_t> editing_forms_;
    std::map<int32_t, std::pair<std::string, std::set<std::string>>> popup_script_objects_;
    uint32_t accelerated_widget_ = 0;
    std::unique_ptr<viz::RootCompositorFrameSinkImpl> root_sink_;
    std::mutex native_functions_lock_;
    std::unordered_map<std::string, std::unordered_map<std::string, PexaNativeMethodCallback>> native_script_functions_;
    IMPLEMENT_REFCOUNTING(PexaHandlerDelegate);
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_HANDLER_DELEGATE_H
