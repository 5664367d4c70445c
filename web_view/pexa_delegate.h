// The per-web-view driver of one windowless framework browser.
#ifndef MIVO_PEXA_DELEGATE_H
#define MIVO_PEXA_DELEGATE_H

#include <memory>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "cef_delegate/pexa_event_handler.h"
#include "cef_delegate/pexa_handler_delegate.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "cef_delegate/pexa_render_handler.h"
#include "display_manager_adapter.h"
#include "kit/browser_host_base.h"
#include "pexa_delegate_interface.h"
#include "pexa_download.h"
#include "pexa_impl.h"
#include "pexa_script_values.h"

namespace MIVO {
namespace Pexa {

// Declares the object a host holds for each web view and the small listener that feeds it display
// changes. Setup takes two steps, the constructor and then Init. After that, loads, page control,
// input, script and accessibility calls go to the browser with the help of the handler delegate,
// render handler, event handler and preference delegate kept as fields. Results come back as
// return values, through reference parameters or through registered callbacks. Display changes
// take a separate path: the listener holds the driver weakly, and a change ends in
// OnDisplayChanged on the UI thread.
class PexaDelegate;

// Display changes arrive on the display thread; they are posted to the UI
// thread through a weak reference.
class PexaDisplayListener : public DisplayListenerAdapter {
public:
    // The weak reference can only come from a delegate already owned by a shared_ptr; one taken
    // inside the delegate's constructor would be empty and no change would ever reach it.
    explicit PexaDisplayListener(std::weak_ptr<PexaDelegate> delegate);
    void OnCreate(DisplayId) override {}
    void OnDestroy(DisplayId) override {}
    // The only notification with an effect; displays being added or removed are ignored by the
    // empty overrides above.
    void OnChange(DisplayId id) override;

private:
    // Weak because the delegate owns this listener through display_listener_: a strong pointer
    // back would form a cycle and neither object would be freed. Lock it and test the result, as
    // the delegate may be gone when a posted change runs.
    std::weak_ptr<PexaDelegate> delegate_;
    std::unique_ptr<DisplayManagerAdapter> display_manager_adapter_;
};

// Must be created as a shared_ptr, since enable_shared_from_this has no owner to refer to
// otherwise. References to itself are not available inside the constructor, so work that hands
// them out belongs in Init or later.
class PexaDelegate : public PexaDelegateInterface, public std::enable_shared_from_this<PexaDelegate> {
public:
    // The arguments are copied: the caller may free them after Init.
    PexaDelegate(int32_t argc, const char** argv);
    ~PexaDelegate() override;
    // Not copyable: the framework handlers and pending script callbacks belong to one view, and a
    // copied argv_ would still point into the strings of the source object.
    PexaDelegate(const PexaDelegate&) = delete;
    PexaDelegate& operator=(const PexaDelegate&) = delete;

    // Second setup step, run once the object has its shared_ptr owner. Unlike the constructor it
    // can report failure, so check the result before using the view.
    bool Init(bool is_enhance_surface, void* window, bool is_popup, uint32_t pexa_id, bool incognito_mode);
    bool IsReady() override;
    void OnDestroy(bool is_last) override;
    // Replaces the id that was given to Init.
    void SetPexaId(uint32_t id) override;
    // The cast drops the fraction: 980.7 gives 980. While no fixed width is set the field holds
    // -1.0, so the caller gets -1.
    int32_t GetFixedLayoutWidth() override { return static_cast<int32_t>(fixed_layout_width_); }
    void Resize(uint32_t width, uint32_t height, bool is_keyboard) override;
    void NotifyScreenInfoChanged(int32_t rotation, int32_t orientation);
    void SetVirtualPixelRatio(float ratio) override;
    float GetVirtualPixelRatio() const { return virtual_pixel_ratio_; }
    void PutRenderUpdateCallback(std::function<void(const char*, uint32_t, uint32_t)> callback) override;
    void RegisterInputMethodClient(std::shared_ptr<PexaInputMethodHandler> client) override;
    // Takes a shared_ptr but the field behind it is weak, so registering does not keep the client
    // alive. The caller must hold its own reference for as long as it wants the calls.
    void RegisterDelegateInterfaceClient(std::shared_ptr<PexaDelegateInterface> client) override;
    int32_t Load(const std::string& url) override;
    int32_t Load(const std::string& url, const std::map<std::string, std::string>& headers) override;
    // The vector carries its own length, so the body may contain zero bytes.
    int32_t PostUrl(const std::string& url, const std::vector<char>& post_data) override;
    std::string GetUrl() override;
    int32_t LoadWithData(const std::string& data, const std::string& mime_type, const std::string& encoding) override;
    std::string GetOriginalUrl() override;
    std::string Title() override;
    int32_t PageLoadProgress() override;
    bool IsNavigatebackwardAllowed() override;
    bool IsNavigateForwardAllowed() override;
    // One signed count covers both directions; pass the same value here as to
    // NavigateBackOrForward.
    bool CanNavigateBackOrForward(int32_t steps) override;
    void NavigateBack() override;
    void NavigateForward() override;
    void NavigateBackOrForward(int32_t steps) override;
    void DeleteNavigateHistory() override;
    void Reload() override;
    void Stop() override;
    std::shared_ptr<PexaHistoryListImpl> GetHistoryList() override;
    std::shared_ptr<std::vector<uint8_t>> SerializeWebState() override;
    bool RestoreWebState(const std::shared_ptr<std::vector<uint8_t>>& state) override;
    void RegisterPexaHandler(std::shared_ptr<PexaHandler> handler) override;
    void NotifyPopupWindowResult(bool result) override;
    void PutFindCallback(std::shared_ptr<PexaFindListener> listener) override;
    // Results go to the listener given to PutFindCallback rather than to the caller, so register
    // it before starting a search. FindNext then steps through the matches of this search.
    void FindAllAsync(const std::string& text) override;
    void FindNext(bool forward) override;
    void ClearMatches() override;
    CefRefPtr<PexaHandlerDelegate> GetHandlerDelegate() const { return handler_delegate_; }
    // Host objects kept by the client object.
    void PutDownloadCallback(std::shared_ptr<PexaDownloadListener> listener);
    void PutReleaseSurfaceCallback(std::shared_ptr<PexaReleaseSurfaceListener> listener);
    void RegisterJavaScriptCallback(std::shared_ptr<PexaScriptCallback> callback);
    // Downloads: the listener hears every browser context's downloads
    // (a new handler replaces the framework's one each time); a resume
    // takes the item's stored fields.
    void RegisterDownloadDelegateListener(std::shared_ptr<WebDownloadDelegateCallback> listener);
    void StartDownload(const std::string& url);
    void ResumeDownload(const ::PexaDownloadItem* item);

    // Loading beyond the URL loads (pexa_delegate_page.cpp).
    int32_t LoadWithDataAndBaseUrl(const std::string& base_url, const std::string& data, const std::string& mime_type,
                                   const std::string& encoding, const std::string& history_url);
    void PutUrlWithHeaders(const std::string& url, const std::map<std::string, std::string>& headers);
    float Scale();
    int32_t ContentHeight();
    bool Discard();
    bool Restore();
    int32_t GetSecurityLevel();
    // The certificates are delivered through the vector; the return value only tells whether the
    // call succeeded.
    bool GetCertChainDerData(std::vector<std::string>& cert_chain_data, bool is_single_cert);
    bool getFavicon(const void** data, size_t& width, size_t& height, int32_t& color_type, int32_t& alpha_type);
    void StoreWebArchive(const std::string& base_name, bool auto_name,
                         std::shared_ptr<PexaValueCallback<std::string>> callback);
    void ClearSslCache();
    void ClearClientAuthenticationCache();
    void RemoveCache(bool include_disk_files);
    void PutNetworkAvailable(bool available);

    // Page control and view state (pexa_delegate_page.cpp). Zoom codes: 0
    // done, -1 no preferences or browser, 17100004 zoom not allowed.
    int32_t Zoom(float zoom_factor);
    int32_t ZoomIn();
    int32_t ZoomOut();
    // Host units: multiplied by the render handler's ratio for the page.
    void ScrollTo(float x, float y);
    void ScrollBy(float delta_x, float delta_y);
    void SlideScroll(float velocity_x, float velocity_y);
    void PageUp(bool top);
    void PageDown(bool bottom);
    void InitialScale(float scale);
    void PutBackgroundColor(int32_t color);
    // The view's visibility: hidden (paused), occluded, or both.
    void OnPause();
    void OnContinue();
    void OnOccluded();
    void OnUnoccluded();
    bool IsHidden() const { return is_hidden_; }
    bool IsOccluded() const { return is_occluded_; }
    bool IsPaused() const { return is_paused_; }
    void OnBlur();
    void SetEnableLowerFrameRate(bool enabled);
    void SetShouldFrameSubmissionBeforeDraw(bool should);
    void SetDrawRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void SetDrawMode(int32_t mode);
    void SetAudioMuted(bool muted);
    void SetAudioResumeInterval(int32_t interval);
    void SetAudioExclusive(bool exclusive);
    void* CreateWebPrintDocumentAdapter(const std::string& job_name);
    void SetPrintBackground(bool enabled);
    bool GetPrintBackground();
    void SetWindowId(uint32_t window_id);
    void SetToken(void* token);
    void SetVirtualKeyBoardArg(int32_t width, int32_t height, double keyboard);
    bool ShouldVirtualKeyboardOverlay();
    void UpdateLocale(const std::string& language, const std::string& region);
    std::shared_ptr<HitTestResult> GetHitTestResult();

    // Script in the page, host objects, injected scripts and ports. The
    // result callback runs on a thread-pool thread; the three operations
    // that may come from another thread repost themselves to the UI thread.
    void ExecuteJavaScript(const std::string& code);
    // The callback is kept in js_result_callbacks_ under a number until the result has arrived. As
    // it runs on a pool thread, it must guard whatever state it shares with the UI thread.
    void ExecuteJavaScript(const std::string& code, std::shared_ptr<PexaScriptValueCallback> callback,
                           bool extension);
    // Drops the map's reference to one callback, by the number it was stored under. The object
    // itself lives on while the framework still holds a reference.
    void EraseJavaScriptCallbackImpl(int32_t id);
    // Reads the map without a lock, so call it on the thread that adds and erases entries.
    size_t PendingJavaScriptCallbacks() const { return js_result_callbacks_.size(); }
    void RegisterLumoJSfunction(const std::string& object_name, const std::vector<std::string>& method_list,
                                int32_t object_id);
    void UnregisterLumoJSfunction(const std::string& object_name, const std::vector<std::string>& method_list);
    // A bare array of names has no length of its own, hence count; callbacks brings its own size
    // and has to agree with it.
    void RegisterNativeLumoJSFunction(const char* object_name, const char** method_names,
                                      const std::vector<PexaNativeMethodCallback>& callbacks, int32_t count);
    void UnRegisterNativeLumoJSFunction(const char* object_name);
    void CallH5Function(int32_t routing_id, int32_t h5_object_id, const std::string& h5_method_name,
                        const std::vector<std::shared_ptr<PexaValue>>& args);
    // A std::map iterates in key order, so the order in which the host added the scripts is lost,
    // and a script used as key occurs once with its list of strings.
    void JavaScriptOnDocumentStart(const std::map<std::string, std::vector<std::string>>& scripts);
    void JavaScriptOnDocumentEnd(const std::map<std::string, std::vector<std::string>>& scripts);
    // Fills the vector with port handles; these strings are what PostWebMessage, ClosePort,
    // PostPortMessage and SetPortMessageCallback take to name a port.
    void CreateWebMessagePorts(std::vector<std::string>& ports);
    void PostWebMessage(const std::string& message, const std::vector<std::string>& ports,
                        const std::string& target_uri);
    void ClosePort(const std::string& port_handle);
    void PostPortMessage(const std::string& port_handle, std::shared_ptr<PexaValue> data);
    void SetPortMessageCallback(const std::string& port_handle, std::shared_ptr<PexaScriptValueCallback> callback);
    void HasImages(std::shared_ptr<PexaValueCallback<bool>> callback);
    // Input, physical pixels: scaled by the virtual pixel ratio for the
    // event handler.
    void OnTouchPress(int32_t id, double x, double y, bool from_overlay) override;
    void OnTouchRelease(int32_t id, double x, double y, bool from_overlay) override;
    void OnTouchMove(int32_t id, double x, double y, bool from_overlay) override;
    // Carries several fingers in one call, where the overload above moves a single id.
    void OnTouchMove(const std::vector<TouchPoint>& points, bool from_overlay) override;
    // Has no id, so it cannot cancel one finger alone.
    void OnTouchCancel() override;
    bool SendKeyEvent(int32_t key_code, int32_t key_action) override;
    void SendMouseWheelEvent(double x, double y, double delta_x, double delta_y) override;
    void SendMouseEvent(int32_t x, int32_t y, int32_t button, int32_t action, int32_t count) override;
    // Drag actions: 0 start, 1 enter, 2 leave, 3 over, 4 drop, 5 end, 6 cancel.
    struct DragEvent {
        double x = 0;
        double y = 0;
        // The default 0 is a real action, start, so an event whose action was left unset is not
        // neutral.
        int32_t action = 0;
    };
    void SendDragEvent(const DragEvent& event);
    // The current drag's data for the host; null without render handler.
    std::shared_ptr<PexaDragDataImpl> GetOrCreateDragData();
    bool OnFocus() override;

    // Accessibility; every query needs SetAccessibilityState(1) first.
    void PutAccessibilityEventCallback(std::shared_ptr<PexaAccessibilityEventCallback> callback)
    {
        // Replaces the earlier callback; passing null leaves none installed.
        accessibility_event_callback_ = std::move(callback);
    }
    // Installed once for the process; later generators are ignored.
    void PutAccessibilityIdGenerator(std::function<int64_t()> generator);
    // The code is reduced to the bool accessibility_state_, so only on and off are remembered.
    void SetAccessibilityState(int32_t state);
    // 10 click, 14 focus, 15 clear focus, 16 accessibility focus, 17 clear it.
    void ExecuteAction(int64_t accessibility_id, uint32_t action);
    // Read info only when the result is true; the same holds for the two queries below.
    bool GetFocusedAccessibilityNodeInfo(int64_t accessibility_id, bool is_accessibility_focus,
                                         PexaAccessibilityNodeInfo& info);
    bool GetAccessibilityNodeInfoById(int64_t accessibility_id, PexaAccessibilityNodeInfo& info);
    bool GetAccessibilityNodeInfoByFocusMove(int64_t accessibility_id, int32_t direction, PexaAccessibilityNodeInfo& info);
    std::string GetAppTempDirectory() override { return app_temp_dir_; }
    std::shared_ptr<PexaEventHandler> GetEventHandler() const { return event_handler_; }

    CefRefPtr<PexaRenderHandler> GetRenderHandler() const { return render_handler_; }
    // The port's host of the browser; null without browser.
    CefRefPtr<CefBrowserHostBase> GetHostBase();
    std::shared_ptr<PexaPreferenceDelegate> GetPreference() override { return preference_delegate_; }
    // Returns a reference into this object, valid only while the delegate lives;
    // GetAppTempDirectory returns a copy instead.
    const std::string& GetAppTempDir() const { return app_temp_dir_; }
    // The display changed (UI thread).
    void OnDisplayChanged(DisplayId id);

private:
    // May give null, so test it before each use; a missing browser is an ordinary case, as the -1
    // of Zoom shows.
    CefRefPtr<CefBrowser> GetBrowser();

    void FirstLoad();
    float DisplayRatio(const std::shared_ptr<DisplayAdapter>& display) const;

    std::string app_temp_dir_;
    // Owns the text of the copied arguments.
    std::vector<std::string> args_;
    // C-style view of args_ for calls that want an argv. Do not add to or change args_ once this
    // is filled: moved strings would leave these pointers dangling.
    std::vector<const char*> argv_;
    float virtual_pixel_ratio_ = 2.0f;
    bool handler_string_list_sent_ = false;
    // Created with the object, so a find listener can be registered before any browser exists.
    std::shared_ptr<PexaFindDelegate> find_delegate_ = std::make_shared<PexaFindDelegate>();
    CefRefPtr<PexaHandlerDelegate> handler_delegate_;
    CefRefPtr<PexaRenderHandler> render_handler_;
    std::shared_ptr<PexaEventHandler> event_handler_;
    bool accessibility_state_ = false;
    std::shared_ptr<PexaAccessibilityEventCallback> accessibility_event_callback_;
    CefRefPtr<CefAccessibilityManager> GetAccessibilityManager();
    // The accessibility hover of a mouse move (physical pixels).
    void SendMouseHover(int32_t x, int32_t y);
    bool PopulateAccessibilityNodeInfo(CefRefPtr<CefAccessibilityNode> node, PexaAccessibilityNodeInfo& info);
    std::shared_ptr<PexaPreferenceDelegate> preference_delegate_;
    std::unique_ptr<DisplayManagerAdapter> display_manager_adapter_;
    // Declared after the adapter, so on destruction this reference is released first.
    std::shared_ptr<PexaDisplayListener> display_listener_;
    std::shared_ptr<PexaInputMethodHandler> inputmethod_client_;
    // Lock before each call and skip the call when the client has expired.
    std::weak_ptr<PexaDelegateInterface> delegate_interface_client_;
    bool is_popup_ = false;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t pexa_id_ = 0;
    // Negative means no fixed width, a value no real width can take.
    float fixed_layout_width_ = -1.0f;
    bool is_enhance_surface_ = false;
    std::string richtext_data_;
    // Source of the keys in js_result_callbacks_; a number must not be reused while its entry is
    // pending, or two results would share one key.
    int32_t js_callback_id_ = 0;
    std::unordered_map<int32_t, CefRefPtr<JavaScriptResultCallbackImpl>> js_result_callbacks_;
    // The two factors are reciprocals, 1.25 * 0.8 = 1, so one step in and one step out return to
    // the same zoom. Change them together.
    const float zoom_in_factor_ = 1.25f;
    const float zoom_out_factor_ = 0.8f;
    float initial_scale_ = 0;
    // Hidden and occluded are separate flags because both can hold at once; ending one state must
    // not clear the other.
    bool is_hidden_ = false;
    bool is_occluded_ = false;
    bool is_paused_ = false;
    bool is_discarded_ = false;
    // The page's node in the performance-manager graph (0: none).
    int64_t page_node_ = 0;
    // Has to cope with page_node_ being 0, when there is no node to update.
    void UpdatePageNode();
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_DELEGATE_H
