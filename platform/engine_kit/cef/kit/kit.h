// What the port may change in the kit before CefInitialize.
#ifndef CEF_KIT_KIT_H_
#define CEF_KIT_KIT_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/message_pump.h"
#include "include/cef_command_line.h"
#include "include/cef_request_context.h"
#include "kit/browser_host_core.h"

#include "include/cef_download_handler.h"

namespace ui {
class ResourceBundle;
}

namespace cef_kit {

// Makes the host object of every new browser (the port's own class).
using BrowserHostFactory = std::function<CefRefPtr<CefBrowserHostCore>(const CefBrowserHostCore::CreateParams&)>;
void SetBrowserHostFactory(BrowserHostFactory factory);

// The framework's main-delegate start-up: runs once per process, in the
// first CefInitialize, after the command line is processed and before the
// browser starts. ICU's data, the script snapshot, then the resource bundle,
// each by the platform's loader (a step left empty is skipped). The bundle
// step fills the shared bundle and returns the locale it loaded, which
// becomes the application locale.
struct MainDelegateStartup {
    std::function<bool()> initialize_icu;
    std::function<void()> load_v8_snapshot;
    std::function<std::string(CefRefPtr<CefCommandLine> command_line, ui::ResourceBundle* bundle)>
        initialize_resource_bundle;
};
void SetMainDelegateStartup(MainDelegateStartup startup);
// The locale the start-up loaded ("" before it, or when none loaded).
std::string ApplicationLocale();

// Replaces the UI thread's default epoll pump.
void SetUiMessagePump(std::unique_ptr<base::MessagePump> pump);

// Answers the page's synchronous calls to native code: a synchronous
// XMLHttpRequest to https://bridge.pexa.invalid/<path> is answered with what
// the handler returns for (browser, the calling page's origin as the browser
// stated it, "null" for opaque ones, path with query, request body), as
// text. The origin is there for the handler to check: any page of the
// browser can make the call. UI thread.
constexpr const char kSyncBridgeOrigin[] = "https://bridge.pexa.invalid";
using SyncBridgeHandler = std::function<std::string(CefRefPtr<CefBrowser> browser, const std::string& origin,
                                                    const std::string& path, const std::string& body)>;
void SetSyncBridgeHandler(SyncBridgeHandler handler);

// Frame statistics of a page (benchmarks): frame events received, frames
// delivered to OnPaint, and event-to-OnPaint delays in ms (the last 4096).
struct FrameStats {
    uint64_t received = 0;
    uint64_t delivered = 0;
    std::vector<double> latencies_ms;
};
FrameStats GetFrameStats(CefRefPtr<CefBrowserHost> host);

// The process command line outside CefInitialize .. CefShutdown (tests of
// port code that reads switches); null clears it.
void SetGlobalCommandLineForTesting(CefRefPtr<CefCommandLine> command_line);

// Files a chooser returns that are not plain paths (a platform's URIs):
// the resolver gives the path the browser reads and the name the page
// sees, or false for a plain path. The page then gets files of that name
// with the path's bytes. Any thread may install it; it runs on the UI thread.
using FileChooserResolver =
    std::function<bool(const std::string& chosen, std::string* real_path, std::string* display_name)>;
void SetFileChooserResolver(FileChooserResolver resolver);

// The browser process's pid, or -1 when none runs (tests kill it).
int BrowserProcessId();

// Runs on the UI thread when a context's network context (the browser's
// cookie jar) exists: after each browser launch with the global context,
// and for another context once its browser context is made.
using NetworkContextCreatedHook = std::function<void(CefRefPtr<CefRequestContext> context)>;
void SetNetworkContextCreatedHook(NetworkContextCreatedHook hook);
void NotifyNetworkContextCreated(CefRefPtr<CefRequestContext> context);
// The browser context of a context: "" for the global one (the browser's
// default), else made on first use; "" when it cannot be made. UI thread.
std::string BrowserContextIdOf(CefRefPtr<CefRequestContext> context);

// Runs on the UI thread in CefShutdown before the pages close: while a
// browser runs, the last moment its cookie jar can be read.
using BrowserClosingHook = std::function<void()>;
void SetBrowserClosingHook(BrowserClosingHook hook);

// The print command of a page's context menu that the client did not
// handle: prints the node under the menu. UI thread.
using ContextMenuPrintHook = std::function<void(CefRefPtr<CefBrowserHost> host)>;
void SetContextMenuPrintHook(ContextMenuPrintHook hook);

// Runs at the end of CefShutdown, once the kit's own teardown is done.
using BrowserShutdownHook = std::function<void()>;
void SetBrowserShutdownHook(BrowserShutdownHook hook);

// An HTTP authentication challenge of a page (Fetch.authRequired).
struct AuthChallenge {
    std::string origin_url;
    bool is_proxy = false;
    std::string host;
    int port = 0;
    std::string realm;
    std::string scheme;
    // False when the kit already answered this request with credentials
    // that the server refused.
    bool first_attempt = true;
};
// Answers the challenge once: cancelled, or the credentials to send.
using LoginAnswer = std::function<void(bool cancelled, const std::string& username, const std::string& password)>;
// Makes the login delegate of a challenge (UI thread); the kit keeps what it
// returns until the answer comes or the page goes.
using LoginDelegateFactory =
    std::function<std::shared_ptr<void>(CefRefPtr<CefBrowser> browser, const AuthChallenge& challenge,
                                        LoginAnswer answer)>;
// Whether a page's client may answer challenges (UI thread). Challenges
// reach the kit only for paused requests, so only the pages it accepts have
// every request paused, one more round trip each; the browser cancels the
// challenges of the others itself.
using LoginWanted = std::function<bool(CefRefPtr<CefBrowser> browser)>;
void SetLoginDelegateFactory(LoginDelegateFactory factory, LoginWanted wanted);
// Asks wanted again for the page, whose client's answer changed (any thread).
void UpdateLoginInterception(CefRefPtr<CefBrowser> browser);

// Downloads of every browser context also go to this handler (UI thread):
// before-download with the page's browser, or null when the page is gone,
// and every update with a null browser. While one is set the pages'
// clients hear only the before-download call. Null removes it.
void SetBrowserContextDownloadHandler(CefRefPtr<CefDownloadHandler> handler);
// Cancels a download by its guid (any thread).
void CancelDownload(const std::string& guid);

// The fields a host keeps of a download to resume it later.
struct StoredDownload {
    std::string guid, url, full_path, etag, mime_type, last_modified;
    int64_t received_bytes = 0, total_bytes = 0;
};
enum class ResumeResult { kStarted, kNoContext, kNoBrowser };
// Recreates a stored download without page and resumes it (any thread):
// the first received_bytes of full_path are kept when the server still has
// the same file (its ETag or Last-Modified), else the whole file is fetched
// again. Reports go to the context handler; the item has no web view.
ResumeResult ResumeStoredDownload(const StoredDownload& stored);

// Asked on the UI thread for every file URL a page requests (file URLs are
// then paused): a negative network error fails the request (as -10 access
// denied, say), 0 lets it go on. Empty: file URLs are not paused.
using RequestAccessCheck = std::function<int(CefRefPtr<CefBrowserHost> host, const std::string& url)>;
void SetRequestAccessCheck(RequestAccessCheck check);

// Starts count parallel no-cors fetches of url (credentials included, the
// cache bypassed) from a hidden blank page of the browser context ("" the
// default one), made on first use. Asked while the browser is starting
// (from the network service's start), the fetches wait for its launch.
// False (logged) when no browser runs or the page cannot be made. UI thread.
bool FetchFromHiddenPage(const std::string& browser_context_id, const std::string& url, int count);

}  // namespace cef_kit

#endif
