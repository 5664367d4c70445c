// The kit's process-wide state between CefInitialize and CefShutdown.
#ifndef CEF_SRC_KIT_CONTEXT_H_
#define CEF_SRC_KIT_CONTEXT_H_

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/message_pump.h"
#include "base/task_queue.h"
#include "devtools/connection.h"
#include "include/cef_app.h"
#include "include/cef_request_context.h"
#include "kit/browser_host_core.h"

namespace cef_kit {

CefRefPtr<CefCommandLine> GlobalCommandLine();
// Lets the application add its custom schemes (once, at start-up).
void RegisterSchemesOf(CefRefPtr<CefApp> app);
// The next navigation request of host to url gets these extra headers
// ("Name: value" lines) and, when given, this POST body.
void ExpectNavigationRequest(CefBrowserHostCore* host, const std::string& url, const std::string& extra_headers,
                             const std::vector<char>* post_data);
// Events of the request-interception and service domains (Fetch, ...).
void DispatchServiceEvent(CefBrowserHostCore* host, const devtools::Message& message);
// Lets the browser context of host download into the kit's directory.
void EnableDownloads(CefBrowserHostCore* host, const std::string& browser_context_id);
// Browser.download* events of the browser's own session.
void OnDownloadEvent(const devtools::Message& message);
// Events of the hidden pages that resume downloads (unknown sessions).
void OnResumePageEvent(const devtools::Message& message);
// Keeps the validators of a document response for a download of its URL.
void NoteDocumentResponse(const std::string& browser_url, const devtools::Json& headers);
// The page announced the request (Network.requestWillBeSent): a paused
// request waiting for that goes on; waited: it waited long enough.
void ReleaseUnannounced(CefBrowserHostCore* host, const std::string& network_id, bool waited);
// Refuses or allows third-party cookies in the pages of a browser context
// ("" the default one): its open pages and every page opened later (the
// browser keeps the control per page, Network.setCookieControls). Any thread.
void SetThirdPartyCookiesBlocked(const std::string& browser_context_id, bool blocked);
// Sends a new page the cookie control of its browser context.
void ApplyCookieControls(CefBrowserHostCore* host);
// Drops what the network layer keeps for a closed page.
void ForgetPage(CefBrowserHostCore* host);
// Notes the browser context a page lives in.
void SetPageBrowserContext(CefBrowserHostCore* host, const std::string& browser_context_id);
// Sets the page's interception patterns from what it currently needs.
void UpdateInterception(CefBrowserHostCore* host);
// Fails the page's image requests while blocked (image loading disabled).
void SetImagesBlocked(CefBrowserHostCore* host, bool blocked);
// The next main-frame request of url is answered once with the body.
void ExpectNavigationResponse(CefBrowserHostCore* host, const std::string& url, const std::string& content_type,
                              const std::string& body);

// Runs task now on the UI thread, else posts it there; dropped outside
// CefInitialize .. CefShutdown.
void RunOnUi(std::function<void()> task);

// Fetches asked for while the browser was starting: run once it runs
// (launched), else dropped with a log line. UI thread.
void RunQueuedHiddenFetches(bool launched);

class Context : public base::MessagePump::Delegate {
public:
    // Null outside CefInitialize .. CefShutdown.
    static Context* Get();
    static bool Create(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> app);
    static void Destroy();

    bool OnUiThread() const { return std::this_thread::get_id() == ui_thread_; }
    bool OnWorkerThread() const { return std::this_thread::get_id() == worker_.get_id(); }
    void PostUi(std::function<void()> task, int64_t delay_ms = 0);
    void PostWorker(std::function<void()> task, int64_t delay_ms = 0);
    void RunLoop();
    void QuitLoop();
    base::MessagePump::NextWorkInfo DoWork() override;

    // The browser connection, started on first use with the view geometry of
    // the first browser. Null when the browser cannot be started. UI thread.
    devtools::Connection* EnsureConnection(double scale, int width, int height);
    devtools::Connection* connection() const { return connection_.get(); }
    // Between the network service's start and the browser's connection.
    bool launching() const { return launching_; }
    // Any thread: the browser connection, or null when no browser runs.
    void ResetConnection();
    std::shared_ptr<devtools::Connection> SharedConnection() const
    {
        std::lock_guard<std::mutex> hold(connection_lock_);
        return connection_;
    }
    double browser_scale() const { return browser_scale_; }

    // The browser context of a request context ("" for the global one),
    // made on first use. UI thread.
    std::string BrowserContextFor(CefRefPtr<CefRequestContext> context);

    int NextBrowserId() { return next_browser_id_++; }
    void Register(CefRefPtr<CefBrowserHostCore> host);
    void Unregister(CefBrowserHostCore* host);
    CefRefPtr<CefBrowserHostCore> FindBySession(const std::string& session) const;
    // The target ids of the registered pages (not the kit's hidden ones). Any thread.
    std::set<std::string> PageTargets() const
    {
        std::lock_guard<std::mutex> hold(page_targets_lock_);
        return page_targets_;
    }
    CefRefPtr<CefBrowserHostCore> FindByTarget(const std::string& target) const;
    // Every registered page.
    std::vector<CefRefPtr<CefBrowserHostCore>> Hosts() const;
    // A live page of the request context (its session reaches the
    // context's storage), or null.
    CefRefPtr<CefBrowserHostCore> FindByRequestContext(CefRequestContext* context) const;
    CefRefPtr<CefBrowserHostCore> CreateHost(const CefBrowserHostCore::CreateParams& params);

    const CefSettings& settings() const { return settings_; }
    CefRefPtr<CefApp> app() const { return app_; }

    // Windows pages open start held, before their first request, until the
    // opener decides: released, the window runs (once the kit's own session
    // is set up); a refused one is closed while still held. Releasing a
    // window not announced yet releases it when it comes. UI thread.
    void ReleaseHeldTarget(const std::string& target_id);
    // Closes a target; a held window runs nothing before it goes.
    void CloseTarget(const std::string& target_id);

private:
    Context() = default;
    void OnEvent(const devtools::Message& message);
    void OnLost(const std::string& reason);
    void StopWorker();
    // A target the browser attached on its own (every new one, paused).
    void OnAutoAttached(const devtools::Json& params);
    void ResumeAutoAttached(const std::string& session_id);

    std::thread::id ui_thread_;
    CefSettings settings_;
    CefRefPtr<CefApp> app_;
    std::unique_ptr<base::MessagePump> pump_;
    base::TaskQueue ui_tasks_;

    std::thread worker_;
    base::TaskQueue worker_tasks_;
    std::mutex worker_mutex_;
    std::condition_variable worker_cv_;
    bool worker_stop_ = false;

    // Shared so that another thread's call (SharedConnection) outlives a reset here.
    std::shared_ptr<devtools::Connection> connection_;
    mutable std::mutex connection_lock_;
    double browser_scale_ = 1.0;
    bool launching_ = false;
    std::vector<std::string> browser_switches_;
    std::map<std::string, CefRefPtr<CefBrowserHostCore>> by_session_;
    std::set<std::string> page_targets_;
    mutable std::mutex page_targets_lock_;
    int next_browser_id_ = 1;
    // Held windows' paused sessions by target, and windows released before
    // they were announced.
    std::map<std::string, std::string> held_targets_;
    std::set<std::string> released_early_;
    std::set<std::string> closed_early_;
    bool auto_attach_ = false;  // the browser holds new targets
    // Targets whose first (the browser's own) attach was seen.
    std::set<std::string> auto_attached_;
};

}  // namespace cef_kit

#endif
