// Downloads: the browser saves every download under its guid in the kit's
// download directory (inside the private profile); the client decides in
// OnBeforeDownload where it goes, and the finished file is moved there.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "base/logging.h"
#include "kit/kit.h"
#include "src/kit_context.h"
#include "url/scheme_url_map.h"

using devtools::Json;

namespace cef_kit {
namespace {

struct Download {
    uint32_t id = 0;
    std::string guid, url, suggested_name, browser_context;
    std::string target_path;  // set by the client's Continue
    bool continued = false;
    bool complete = false, canceled = false;
    bool cancel_requested = false;  // the kit asked the browser to cancel
    bool interrupted = false;       // ended by the network, not by a cancel
    int64_t total = -1, received = 0;
    CefRefPtr<CefBrowserHostCore> host;
};

std::map<std::string, Download>& Downloads()
{
    static std::map<std::string, Download> downloads;
    return downloads;
}

uint32_t g_next_id = 1;
constexpr int kInterruptNetworkFailed = 20;

CefRefPtr<CefDownloadHandler>& ContextHandler()
{
    static CefRefPtr<CefDownloadHandler> handler;
    return handler;
}

void SendCancel(const std::string& guid, const std::string& context)
{
    Context* c = Context::Get();
    if (!c || !c->connection()) return;
    Json params = {{"guid", guid}};
    if (!context.empty()) params["browserContextId"] = context;
    c->connection()->Send("Browser.cancelDownload", params, "", nullptr);
}

void MarkCancelRequested(const std::string& guid)
{
    auto mark = [guid] {
        auto it = Downloads().find(guid);
        if (it != Downloads().end()) it->second.cancel_requested = true;
    };
    Context* c = Context::Get();
    if (c && c->OnUiThread()) {
        mark();
    } else if (c) {
        c->PostUi(mark);
    }
}
const void* g_enabled_for = nullptr;  // the connection the behaviour was set on
std::set<std::string> g_enabled_contexts;

std::string DownloadDir()
{
    Context* c = Context::Get();
    if (!c || !c->connection()) return "";
    return c->connection()->profile_dir() + "/downloads";
}

class Item : public CefDownloadItem {
public:
    explicit Item(const Download& d, std::string path) : d_(d), path_(std::move(path)) {}
    bool IsValid() override { return true; }
    bool IsInProgress() override { return !d_.complete && !d_.canceled && !d_.interrupted; }
    bool IsComplete() override { return d_.complete; }
    bool IsCanceled() override { return d_.canceled; }
    bool IsInterrupted() override { return d_.interrupted; }
    int GetInterruptReason() override { return d_.interrupted ? kInterruptNetworkFailed : 0; }
    bool IsPendingTarget() override { return !d_.continued && !d_.complete && !d_.canceled && !d_.interrupted; }
    int64_t GetCurrentSpeed() override { return 0; }
    int GetPercentComplete() override
    {
        return d_.total > 0 ? static_cast<int>(d_.received * 100 / d_.total) : (d_.complete ? 100 : -1);
    }
    int64_t GetTotalBytes() override { return d_.total; }
    int64_t GetReceivedBytes() override { return d_.received; }
    CefString GetFullPath() override { return path_; }
    uint32_t GetId() override { return d_.id; }
    CefString GetGuid() override { return d_.guid; }
    CefString GetURL() override { return d_.url; }
    CefString GetOriginalUrl() override { return d_.url; }
    CefString GetSuggestedFileName() override { return d_.suggested_name; }
    CefString GetContentDisposition() override { return ""; }
    CefString GetMimeType() override { return ""; }

private:
    Download d_;
    std::string path_;
    IMPLEMENT_REFCOUNTING(Item);
};

class BeforeCallback : public CefBeforeDownloadCallback {
public:
    explicit BeforeCallback(std::string guid) : guid_(std::move(guid)) {}
    void Continue(const CefString& download_path, bool show_dialog) override
    {
        (void)show_dialog;  // no dialog in a windowless engine
        std::string guid = guid_;
        std::string path = download_path.ToString();
        auto run = [guid, path] {
            auto it = Downloads().find(guid);
            if (it == Downloads().end() || it->second.continued) return;
            it->second.continued = true;
            it->second.target_path = path.empty() ? DownloadDir() + "/" + it->second.suggested_name : path;
        };
        Context* c = Context::Get();
        if (c && c->OnUiThread()) {
            run();
        } else if (c) {
            c->PostUi(run);
        }
    }

private:
    std::string guid_;
    IMPLEMENT_REFCOUNTING(BeforeCallback);
};

class ItemCallback : public CefDownloadItemCallback {
public:
    ItemCallback(std::string guid, std::string context) : guid_(std::move(guid)), context_(std::move(context)) {}
    void Cancel() override
    {
        MarkCancelRequested(guid_);
        SendCancel(guid_, context_);
    }
    void Pause() override { LOG(WARNING) << "the headless browser cannot pause a download"; }
    void Resume() override { LOG(WARNING) << "the headless browser cannot resume a download"; }

private:
    std::string guid_, context_;
    IMPLEMENT_REFCOUNTING(ItemCallback);
};

bool MoveFile(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out) return false;
    out << in.rdbuf();
    bool ok = static_cast<bool>(out);
    out.close();
    std::remove(from.c_str());
    return ok;
}

void Report(Download& d)
{
    std::string path = d.complete ? d.target_path : "";
    if (ContextHandler()) {
        ContextHandler()->OnDownloadUpdated(nullptr, new Item(d, path), new ItemCallback(d.guid, d.browser_context));
        return;
    }
    CefRefPtr<CefDownloadHandler> handler =
        d.host && d.host->GetClient() ? d.host->GetClient()->GetDownloadHandler() : nullptr;
    if (!handler || !d.host->browser()) return;
    handler->OnDownloadUpdated(d.host->browser(), new Item(d, path), new ItemCallback(d.guid, d.browser_context));
}

}  // namespace

void SetBrowserContextDownloadHandler(CefRefPtr<CefDownloadHandler> handler) { ContextHandler() = handler; }

void CancelDownload(const std::string& guid)
{
    MarkCancelRequested(guid);
    auto send = [guid] {
        auto it = Downloads().find(guid);
        SendCancel(guid, it == Downloads().end() ? "" : it->second.browser_context);
    };
    Context* c = Context::Get();
    if (c && c->OnUiThread()) {
        send();
    } else if (c) {
        c->PostUi(send);
    }
}

void EnableDownloads(CefBrowserHostCore* host, const std::string& browser_context_id)
{
    (void)host;
    Context* c = Context::Get();
    if (!c || !c->connection()) return;
    if (g_enabled_for != c->connection()) {
        g_enabled_for = c->connection();
        g_enabled_contexts.clear();
    }
    if (!g_enabled_contexts.insert(browser_context_id).second) return;
    std::string dir = DownloadDir();
    ::mkdir(dir.c_str(), 0700);
    Json params = {{"behavior", "allowAndName"}, {"downloadPath", dir}, {"eventsEnabled", true}};
    if (!browser_context_id.empty()) params["browserContextId"] = browser_context_id;
    devtools::Reply r = c->connection()->Call("Browser.setDownloadBehavior", params);
    if (!r.ok) LOG(ERROR) << "downloads not enabled: " << r.error;
}

void OnDownloadEvent(const devtools::Message& message)
{
    Context* c = Context::Get();
    if (!c) return;
    const Json& p = message.body;
    std::string guid = p.value("guid", "");
    if (message.method == "Browser.downloadWillBegin") {
        CefRefPtr<CefBrowserHostCore> host = c->FindByTarget(p.value("frameId", ""));
        Download d;
        d.id = g_next_id++;
        d.guid = guid;
        d.url = url::MapFromBrowser(p.value("url", ""));
        d.suggested_name = p.value("suggestedFilename", "download");
        // A name from the page is only a name: no directories.
        size_t slash = d.suggested_name.find_last_of('/');
        if (slash != std::string::npos) d.suggested_name = d.suggested_name.substr(slash + 1);
        if (d.suggested_name.empty() || d.suggested_name == "." || d.suggested_name == "..") d.suggested_name = "download";
        d.host = host;
        if (host) {
            CefRefPtr<CefRequestContext> rc = host->GetRequestContext();
            d.browser_context = c->BrowserContextFor(rc);
        }
        Download& stored = Downloads()[guid] = d;
        CefRefPtr<CefDownloadHandler> handler =
            host && host->GetClient() ? host->GetClient()->GetDownloadHandler() : nullptr;
        CefRefPtr<CefBrowser> browser = host ? host->browser() : nullptr;
        if (ContextHandler()) {
            ContextHandler()->OnBeforeDownload(browser, new Item(stored, ""), stored.suggested_name,
                                               new BeforeCallback(guid));
        }
        if (handler && browser) {
            handler->OnBeforeDownload(browser, new Item(stored, ""), stored.suggested_name, new BeforeCallback(guid));
        }
        return;
    }
    if (message.method != "Browser.downloadProgress") return;
    auto it = Downloads().find(guid);
    if (it == Downloads().end()) return;
    Download& d = it->second;
    d.total = static_cast<int64_t>(p.value("totalBytes", -1.0));
    d.received = static_cast<int64_t>(p.value("receivedBytes", 0.0));
    std::string state = p.value("state", "inProgress");
    std::string saved = DownloadDir() + "/" + guid;
    if (state == "completed") {
        if (!d.continued) {
            // Nobody said where to put it: a cancelled download.
            std::remove(saved.c_str());
            d.canceled = true;
        } else if (MoveFile(saved, d.target_path)) {
            d.complete = true;
        } else {
            LOG(ERROR) << "download could not be saved to " << d.target_path;
            std::remove(saved.c_str());
            d.canceled = true;
        }
    } else if (state == "canceled") {
        // The browser says canceled for a dropped connection too.
        if (d.cancel_requested || !d.continued) {
            d.canceled = true;
        } else {
            d.interrupted = true;
            std::remove(saved.c_str());
        }
    }
    Report(d);
    if (d.complete || d.canceled || d.interrupted) Downloads().erase(it);
}

}  // namespace cef_kit
