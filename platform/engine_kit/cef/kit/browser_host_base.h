// The port's browser host: the operations the web view calls beyond the
// framework's interface, over the kit's page host. Made for every browser
// once InstallBrowserHostBase ran (before CefInitialize).
#ifndef CEF_KIT_BROWSER_HOST_BASE_H_
#define CEF_KIT_BROWSER_HOST_BASE_H_

#include <mutex>
#include <string>

#include "include/cef_values.h"
#include "kit/browser_host_core.h"
#include "kit/fling_controller.h"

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
    // A flag only: the kit never opens a debugging server.
    void SetWebDebuggingAccess(bool on) { web_debugging_access_ = on; }
    bool GetWebDebuggingAccess() const { return web_debugging_access_; }
    // Loads the data into the main frame as a data: URL (base64).
    void LoadWithData(const std::string& data, const std::string& mime_type, const std::string& encoding);
    // 100 when not loading, 0 while loading or without page.
    int32_t PageLoadProgress();
    std::string Title();
    // A fling (device-independent pixels a second); a touch-down cancels it.
    void SlideScroll(float velocity_x, float velocity_y);
    bool IsFlinging() const { return fling_.active(); }
    void SendTouchEvent(const CefTouchEvent& event) override;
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

protected:
    void DeliverFrame(const void* bgra, int width, int height) override;

private:
    void ApplyWebPreferences();
    void FlingStep(int generation);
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
};

#endif
