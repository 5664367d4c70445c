// The port's browser host: the operations the web view calls beyond the
// framework's interface, over the kit's page host. Made for every browser
// once InstallBrowserHostBase ran (before CefInitialize).
#ifndef CEF_KIT_BROWSER_HOST_BASE_H_
#define CEF_KIT_BROWSER_HOST_BASE_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_image.h"
#include "include/cef_permission_handler.h"
#include "include/cef_values.h"
#include "kit/browser_host_core.h"
#include "kit/fling_controller.h"
#include "kit/web_message_port.h"

class CefBrowserHostBase : public CefBrowserHostCore {
public:
    explicit CefBrowserHostBase(const CreateParams& params) : CefBrowserHostCore(params) {}
    // The port's host behind a browser host, or null.
    static CefRefPtr<CefBrowserHostBase> FromHost(CefRefPtr<CefBrowserHost> host);
    // Makes every later browser's host a CefBrowserHostBase.
    static void InstallBrowserHostBase();

    // The web view's virtual pixel ratio (UI thread).
    float device_ratio_ = 1.0f;

    bool Attach(const std::string& browser_context_id, const std::string& url) override;
    bool AttachPopup(const std::string& target_id, const std::string& browser_context_id) override;
    // Runs for each new page once it is set up, before its first
    // navigation (UI thread): where the port adds its page helpers. Hooks
    // run in the order added.
    static void AddPageCreatedHook(std::function<void(CefBrowserHostBase* host)> hook);

    // Applies the settings to the live page: fonts and sizes, scripts, the
    // background. Settings without a command (minimum sizes, encoding,
    // storage) stay in the settings record.
    void SetWebPreferences(const CefBrowserSettings& settings);
    const CefBrowserSettings& web_preferences() const { return settings_; }
    // Stored under the host lock; a blocked network is the page offline.
    void SetBlockNetwork(bool blocked);
    bool GetBlockNetwork();
    // Load flags; 2 (bypass the cache) disables the page's cache.
    void SetCacheMode(int32_t flags);
    int32_t GetCacheMode();
    void SetFileAccessFlag(bool allowed);
    bool GetFileAccessFlag();
    void SetUserAgent(const std::string& user_agent);
    std::string GetDefaultUserAgent();
    // Under the host lock: a change runs the switch the port installed
    // (the remote debugging server on or off).
    void SetWebDebuggingAccess(bool on);
    bool GetWebDebuggingAccess();
    // on_change runs under this host's lock, with the host that switched.
    static void SetRemoteDebuggingSwitch(std::function<void(bool on, CefBrowserHostBase* host)> on_change);
    // Loads "data:<mime>[;base64 or ;charset=<encoding>],<data>" with the
    // data as given but for "#", "%", tab and line ends, escaped (the URL
    // parser would take them).
    void LoadWithData(const std::string& data, const std::string& mime_type, const std::string& encoding);
    static std::string DataUrlOf(const std::string& data, const std::string& mime_type, const std::string& encoding);
    // A script result in its typed form: numbers as doubles, strings as
    // their JSON text, lists of one element type; anything else an
    // explanatory string. Defined by the port (browser_host_view.cpp).
    static CefRefPtr<CefValue> TypedResultOf(CefRefPtr<CefValue> result);
    // The data as a page at base_url (a base URL beginning with "data:"
    // loads it as a plain data URL), history_url as its entry's URL.
    // Defined by the port (browser_host_view.cpp).
    void LoadWithDataAndBaseUrl(const std::string& base_url, const std::string& data, const std::string& mime_type,
                                const std::string& encoding, const std::string& history_url);
    // 100 when not loading, 0 while loading or without page.
    int32_t PageLoadProgress();
    std::string Title();
    // A fling (device-independent pixels a second); a touch-down cancels it.
    void SlideScroll(float velocity_x, float velocity_y);
    bool IsFlinging() const { return fling_.active(); }
    void SendTouchEvent(const CefTouchEvent& event) override;
    // Runs for each touch press of every browser on the UI thread, before
    // the press reaches the page (point and radii in view pixels).
    using TouchPressHook = std::function<void(CefBrowserHostBase* host, const CefTouchEvent& press)>;
    static void SetTouchPressHook(TouchPressHook hook);
    // Find in the main frame's text (case-insensitive unless match_case).
    // A new search counts the matches and selects the first; a step moves
    // the active match. Results reach the client's find handler on the UI
    // thread: the count and active ordinal (from 1), then the final update.
    void Find(const CefString& search_text, bool forward, bool match_case, bool find_next, bool new_search);
    void Find(const CefString& search_text, bool forward, bool match_case, bool find_next) override
    {
        Find(search_text, forward, match_case, find_next, !find_next);
    }
    // Leaves full screen when the document is in full screen.
    void ExitFullScreen();
    // The page's navigation entries as the web-state record (null without
    // a page or history), and their restore. Defined by the port
    // (navigation_state_serializer), UI thread.
    CefRefPtr<CefBinaryValue> GetWebState();
    bool RestoreWebState(CefRefPtr<CefBinaryValue> state);

    // Scrolling, zoom and view state (defined by the port,
    // browser_host_view.cpp). Scroll and zoom calls go on to the main
    // frame's renderer side without waiting; offsets are device pixels.
    void SetVirtualPixelRatio(float ratio) { device_ratio_ = ratio; }
    float GetVirtualPixelRatio() const { return device_ratio_; }
    // The page scale the renderer side set last (1 at first).
    float GetPageScale() const { return page_scale_; }
    void SetPageScaleReported(float scale) { page_scale_ = scale; }
    void SetInitialScale(float percent);
    void ScrollPageUpDown(bool up, bool by_page, float page_height);
    void ScrollTo(float x, float y);
    void ScrollBy(float delta_x, float delta_y);
    // Ignores factors outside 0.01..100 and calls within 250 ms of the last
    // accepted one.
    void ZoomBy(float factor, float width, float height);
    void SetOverscrollMode(int mode);
    void SetScrollable(bool enabled);
    bool IsScrollable() const { return scrollable_; }
    void PutZoomingForTextFactor(float factor);
    void SetBackgroundColor(int32_t color);
    void UpdateLocale(const std::string& locale);
    // View options kept for the page's compositor and media (no command).
    struct ViewOptions {
        bool lower_frame_rate = false;
        bool frame_submission_before_draw = false;
        int32_t draw_rect[4] = {0, 0, 0, 0};
        int32_t draw_mode = 0;
        int32_t audio_resume_interval = 0;
        bool audio_exclusive = false;
        void* token = nullptr;
        int32_t keyboard_width = 0;
        int32_t keyboard_height = 0;
        double keyboard = 0;
        bool print_background = false;
        uint32_t window_id = 0;
    };
    ViewOptions& view_options() { return view_options_; }
    // The resource scheduler hears the window of the web view.
    void SetWindowId(uint32_t window_id, uint32_t pexa_id);
    // The page's online state as its script sees it (the network is not
    // touched).
    void PutNetworkAvailable(bool available);
    // Clears the memory cache, and the disk cache too when asked.
    void RemoveCache(bool include_disk_files);
    // Downloads (defined by the port, download_manager_delegate.cpp; UI
    // thread). StartDownload saves url as a download of this page;
    // ResumeDownload recreates an interrupted one under a new guid from the
    // fields a host stored and resumes it.
    void StartDownload(const std::string& url);
    void ResumeDownload(const std::string& url, const std::string& full_path, int64_t received_bytes,
                        int64_t total_bytes, const std::string& etag, const std::string& mime_type,
                        const std::string& last_modified, const std::string& received_slices);
    // Message ports, named by handle strings (defined by the port,
    // browser_host_ports.cpp). UI thread.
    void CreateWebMessagePorts(std::vector<std::string>& ports);
    void PostWebMessage(const std::string& message, const std::vector<std::string>& ports,
                        const std::string& target_uri);
    void PostPortMessage(const std::string& handle, CefRefPtr<CefValue> message);
    void SetPortMessageCallback(const std::string& handle, CefRefPtr<CefPortMessageReceiver> receiver);
    void ClosePort(const std::string& handle);
    void ClearAllMessagePorts();
    // Saves the page as MHTML; the path, or "" on failure, goes to the
    // callback on the UI thread.
    void StoreWebArchive(const std::string& base_name, bool auto_name,
                         std::function<void(const std::string& path)> callback);
    // The archive path an auto-named store would use ("" when none is free).
    static std::string AutoArchivePath(const std::string& base_name, const std::string& page_url);
    // Ends the page's renderer (refused when another page shares it) and
    // reloads the last entry on Restore.
    bool Discard();
    bool Restore();
    bool IsDiscarded() const { return discarded_; }
    // The hit data of the last touch or focus: the point is in device
    // pixels; the query leaves the outputs untouched when the page cannot
    // answer within the kit's command limit.
    void SendHitEvent(float x, float y, int width, int height);
    void GetHitTestResult(int32_t& type, std::string& extra);
    // Control with minus or equals (or the keypad's) zooms out or in by two
    // levels.
    void HandleUnhandledKey(const CefKeyEvent& event) override;
    // Two zoom levels in or out, kept within -10..10.
    void ContentsZoomChange(bool zoom_in);
    // Page images (defined by the port, browser_host_view.cpp; UI thread),
    // answered later on the UI thread. The image under the last context
    // menu with its extension (".png"), empty when there is none; the image
    // of url from the page's own resources, empty when it has none.
    void GetImageForContextNode(std::function<void(CefRefPtr<CefImage> image, const std::string& extension)> done);
    void GetImageFromCache(const std::string& url, std::function<void(CefRefPtr<CefImage> image)> done);

    // Permission prompts of this browser (defined by the port,
    // browser_host_permissions.cpp; UI thread). Geolocation prompts are
    // shown one at a time, answered from a stored decision when there is
    // one; the other kinds go to the port's request manager.
    void RequestGeolocationPermission(const CefString& origin, std::function<void(bool)> callback);
    void AbortAskGeolocationPermission(const CefString& origin);
    void NotifyGeolocationPermission(bool allow, const CefString& origin);
    void AskMIDISysexPermission(const CefString& origin, std::function<void(bool)> callback);
    void AbortAskMIDISysexPermission(const CefString& origin);
    void AskProtectedMediaIdentifierPermission(const CefString& origin, std::function<void(bool)> callback);
    void AbortAskProtectedMediaIdentifierPermission(const CefString& origin);
    void AskClipboardReadWritePermission(const CefString& origin, std::function<void(bool)> callback);
    void AbortAskClipboardReadWritePermission(const CefString& origin);
    // A camera and microphone request for the request manager.
    void AddAccessRequest(CefRefPtr<CefAccessRequest> request);
    // A screen-capture request: straight to the host, never queued.
    void ScreenCaptureRequest(CefRefPtr<CefScreenCaptureAccessRequest> request);
    // The browser's geolocation setting (on unless the preferences say off).
    void SetGeolocationEnabled(bool enabled) { geolocation_enabled_ = enabled; }
    bool geolocation_enabled() const { return geolocation_enabled_; }
    // Makes the port's permission objects of this browser (at creation).
    void SetUpPermissions();
    // The port's per-browser permission objects.
    std::shared_ptr<void>& permission_state() { return permission_state_; }
    // The port's print objects of this browser.
    std::shared_ptr<void>& print_state() { return print_state_; }
    // Runs for each committed navigation entry (the request manager's hook).
    void SetCommitHook(std::function<void(int entry_id, bool reload, bool main_frame, bool same_document)> hook)
    {
        commit_hook_ = std::move(hook);
    }
    void DidCommitNavigationEntry(int entry_id, bool reload, bool main_frame, bool same_document) override
    {
        if (main_frame && !same_document) {
            RenewScriptEvents();
            LearnRenderer();
        }
        if (commit_hook_) commit_hook_(entry_id, reload, main_frame, same_document);
    }
    void OnProtocolEvent(const devtools::Message& message) override;

    // Resource-schedule report state (UI thread): the view hidden, and the
    // platform window and web-view ids, all bits set until SetWindowId.
    bool report_hidden_ = false;
    uint32_t report_window_id_ = 0xFFFFFFFFu;
    int32_t report_web_view_id_ = -1;
    // The port's report hooks (set before any browser, UI thread): the
    // page's renderer found (its view ready), after each WasHidden or
    // WasOccluded with the state stored, before a raw key-down is sent, and
    // when the page's renderer died.
    struct ReportHooks {
        std::function<void(CefBrowserHostBase*)> renderer_found;
        std::function<void(CefBrowserHostBase*)> visibility_changed;
        std::function<void(CefBrowserHostBase*)> raw_key_down;
        std::function<void(CefBrowserHostBase*)> renderer_died;
    };
    static void SetReportHooks(ReportHooks hooks);
    void WasHidden(bool hidden) override;
    void SendKeyEvent(const CefKeyEvent& event) override;
    // The process id of the page's renderer, -1 until known. A short trace
    // of the page's session names the process of its main frame; it runs
    // when the page is made and after a main-frame commit only when the
    // renderer is one no trace has named yet (UI thread).
    int32_t renderer_pid() const { return renderer_pid_; }
    void FindRendererPid();
    bool renderer_trace_pending() const
    {
        return tracing_ || trace_again_ || trace_retries_ > 0 || renderer_queries_ > 0;
    }

protected:
    void DeliverFrame(const void* bgra, int width, int height) override;
    void RendererProcessDied() override;

private:
    void ApplyWebPreferences();
    // With a script hook installed, the page's documents report their
    // classic scripts to it while it wants them (checked at each commit).
    void KeepScriptEvents();
    void WatchScripts();
    void RenewScriptEvents();
    // After a main-frame commit: asks which renderer the page is in now (its
    // script isolate), then renews what a new renderer needs.
    void LearnRenderer();
    void OnRendererIsolate(const std::string& isolate);
    std::string renderer_isolate_;  // the isolate the page's renderer runs
    std::string traced_isolate_;    // the isolate the running trace is for
    int renderer_queries_ = 0;      // isolate questions not answered yet
    bool keeps_script_events_ = false;
    std::string script_observer_;  // its document-start script, while on
    void FlingStep(int generation);
    // A touch fling's scroll ends at the next press or after kTouchFlingMs.
    void OnTouchGesture(cef_kit::Gesture gesture, int64_t now_nanos) override;
    // A fling into an edge the view touches overscrolls: the render handler
    // hears its velocity once a fling (at the start when the page already
    // sits at that edge, else when a report of the page says it got there).
    void OnPageEdgesChanged() override;
    void CheckOverscrollFling();
    int overscroll_reported_fling_ = 0;      // the kit fling's generation
    int overscroll_reported_touch_fling_ = 0;
    static constexpr int kTouchFlingMs = 2000;
    int touch_fling_generation_ = 0;
    std::mutex lock_;
    bool block_network_ = false;
    int32_t cache_mode_ = 0;
    bool file_access_ = false;
    bool web_debugging_access_ = false;
    std::string default_user_agent_;
    int find_identifier_ = 0;
    int find_count_ = 0;
    int find_ordinal_ = 0;
    cef_kit::FlingController fling_{this};
    float page_scale_ = 1.0f;
    int64_t last_zoom_time_ms_ = 0;
    bool scrollable_ = true;
    // The key-scroll gate's start script while one is installed.
    std::string scroll_gate_script_;
    ViewOptions view_options_;
    std::string online_script_;
    std::shared_ptr<void> renderer_frame_;
    bool discarded_ = false;
    bool geolocation_enabled_ = true;
    std::shared_ptr<void> permission_state_;
    std::shared_ptr<void> print_state_;
    std::function<void(int, bool, bool, bool)> commit_hook_;
    int32_t renderer_pid_ = -1;
    int32_t traced_pid_ = -1;       // what the running trace found
    int trace_retries_ = 0;
    bool tracing_ = false;          // a renderer trace is under way
    bool trace_again_ = false;      // asked for while one was

    std::shared_ptr<void> message_ports_;  // the port's tables of this browser's ports  // the port's renderer side of the main frame
};

#endif
