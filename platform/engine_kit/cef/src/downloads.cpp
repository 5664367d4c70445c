// Downloads: the browser saves every download under its guid in the kit's
// download directory (inside the private profile); the client decides in
// OnBeforeDownload where it goes, and the finished file is moved there.
//
// The browser can neither pause nor resume, so the kit does both: a pause
// hard-links the browser's partial file, then cancels (the link keeps the
// bytes once the browser deletes its name). A resume asks for the URL again
// from a hidden page whose request gets Range and If-Range; its response is
// made a plain download, whose bytes are appended to the kept ones when the
// server sent the rest (206), or replace them when it sent everything (200).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// One record for each download, kept under the kit's guid from its start until Forget. It ends as
// complete, canceled or interrupted; paused and pausing are passing states. A resume starts a new
// browser transfer with a new browser_guid, while guid and id, which the client knows, stay the
// same.
struct Download {
    uint32_t id = 0;
    std::string guid, url, suggested_name, browser_context;
    std::string target_path;  // set by the client's Continue
    bool continued = false;
    bool complete = false, canceled = false;
    bool cancel_requested = false;  // the kit asked the browser to cancel
    bool interrupted = false;       // ended by the network, not by a cancel
    bool detached = false;          // recreated from stored fields: no page
    bool paused = false;
    bool pausing = false;           // cancelled for a pause, the browser still holds the file
    // Both count the whole file, including bytes kept from earlier transfers; total is -1 while
    // unknown.
    int64_t total = -1, received = 0;
    // Null for a download recreated from stored fields or begun by a page the kit does not know.
    CefRefPtr<CefBrowserHostCore> host;
    // Resumes navigate to this URL and validators are looked up by it; url holds the mapped form
    // shown to the client.
    std::string browser_url;        // the URL as the browser knows it
    std::string browser_guid;       // the browser's guid of the current transfer
    std::string etag, last_modified, mime_type;
    // Empty until the first pause. For a stored download it is the host's own file, outside the
    // kit's directory, which Forget must leave alone.
    std::string kept_path;          // the bytes kept by a pause or given for a resume
    int64_t offset = 0;             // bytes of kept_path the current transfer continues
    std::string page_target, page_session;  // the hidden page of a resume
};

// No lock guards this map: the callbacks switch to the UI thread before they touch it. References
// to a record stay valid while others are added, and end when Forget erases it.
std::map<std::string, Download>& Downloads()
{
    static std::map<std::string, Download> downloads;
    return downloads;
}

uint32_t g_next_id = 1;
constexpr int kInterruptNetworkFailed = 20;

// The browser's guid of each transfer to the kit's guid of its download
// (they differ once a download was resumed).
std::map<std::string, std::string>& BrowserGuids()
{
    // Only resumed transfers have an entry; for a first transfer both guids are the same and
    // KitGuidOf returns its argument.
    static std::map<std::string, std::string> guids;
    return guids;
}

// Hidden resume pages: session to the kit's guid.
std::map<std::string, std::string>& ResumePages()
{
    static std::map<std::string, std::string> pages;
    return pages;
}

// The validators of recent document responses, by the browser's URL: a
// download started by a navigation is told without its headers.
struct Validators {
    std::string etag, last_modified, mime_type;
};
std::map<std::string, Validators>& RecentValidators()
{
    static std::map<std::string, Validators> recent;
    return recent;
}
constexpr size_t kMaxRecentValidators = 32;

int64_t FileSize(const std::string& path)
{
    struct stat st {};
    // A missing file gives -1, so that callers can tell it from an existing empty file, which
    // gives 0.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Accepts both shapes the protocol uses: an object of name to value, and an array of name and
// value pairs. Names are compared without case, the first match wins, and a missing header reads
// like an empty one.
std::string HeaderValue(const Json& headers, const std::string& name)
{
    auto lower = [](std::string t) {
        // The cast matters: tolower is undefined for the negative values a plain char can hold.
        for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return t;
    };
    std::string wanted = lower(name);
    if (headers.is_object()) {
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            if (lower(it.key()) == wanted && it.value().is_string()) return it.value().get<std::string>();
        }
    } else if (headers.is_array()) {
        for (const Json& h : headers) {
            if (h.is_object() && lower(h.value("name", "")) == wanted) return h.value("value", "");
        }
    }
    return "";
}

CefRefPtr<CefDownloadHandler>& ContextHandler()
{
    static CefRefPtr<CefDownloadHandler> handler;
    return handler;
}

// The reply is not waited for. The outcome shows as a downloadProgress event with state
// "canceled", or "completed" if the transfer was faster.
void SendCancel(const std::string& guid, const std::string& context)
{
    Context* c = Context::Get();
    if (!c || !c->connection()) return;
    Json params = {{"guid", guid}};
    if (!context.empty()) params["browserContextId"] = context;
    c->connection()->Send("Browser.cancelDownload", params, "", nullptr);
}

const void* g_enabled_for = nullptr;  // the connection the behaviour was set on
std::set<std::string> g_enabled_contexts;

std::string DownloadDir()
{
    Context* c = Context::Get();
    if (!c || !c->connection()) return "";
    return c->connection()->profile_dir() + "/downloads";
}

// Holds a copy of the record, so a client may keep the item after the download is forgotten; its
// values do not change with later progress.
class Item : public CefDownloadItem {
public:
    explicit Item(const Download& d, std::string path) : d_(d), path_(std::move(path)) {}
    bool IsValid() override { return true; }
    // A paused download is still in progress, as the framework's is.
    bool IsInProgress() override { return !d_.complete && !d_.canceled && !d_.interrupted; }
    bool IsPaused() override { return d_.paused; }
    bool IsComplete() override { return d_.complete; }
    bool IsCanceled() override { return d_.canceled; }
    bool IsInterrupted() override { return d_.interrupted; }
    int GetInterruptReason() override { return d_.interrupted ? kInterruptNetworkFailed : 0; }
    bool IsPendingTarget() override { return !d_.continued && !d_.complete && !d_.canceled && !d_.interrupted; }
    int64_t GetCurrentSpeed() override { return 0; }
    int GetPercentComplete() override
    {
        // 50 of 200 bytes gives 25. With an unknown total it is -1 until the download completes,
        // then 100.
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
    CefString GetMimeType() override { return d_.mime_type; }
    CefString GetETag() override { return d_.etag; }
    CefString GetLastModifiedTime() override { return d_.last_modified; }
    int32_t GetPexaId() override { return d_.detached ? -1 : 0; }

private:
    Download d_;
    std::string path_;
    IMPLEMENT_REFCOUNTING(Item);
};

// Holds the guid, not the record, so the client may keep it as long as it likes; an answer after
// the download has ended finds nothing and does nothing.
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
            // The first answer wins. This matters when both the context's handler and the page's
            // client are asked about one download.
            if (it == Downloads().end() || it->second.continued) return;
            it->second.continued = true;
            it->second.target_path = path.empty() ? DownloadDir() + "/" + it->second.suggested_name : path;
        };
        RunOnUi(run);
    }

private:
    std::string guid_;
    IMPLEMENT_REFCOUNTING(BeforeCallback);
};

void PauseDownload(const std::string& guid);
void ResumePaused(const std::string& guid);

class ItemCallback : public CefDownloadItemCallback {
public:
    ItemCallback(std::string guid, std::string context) : guid_(std::move(guid)), context_(std::move(context)) {}
    void Cancel() override { CancelDownload(guid_); }
    void Pause() override
    {
        // Copied so that the task does not depend on this callback object still being alive.
        std::string guid = guid_;
        RunOnUi([guid] { PauseDownload(guid); });
    }
    void Resume() override
    {
        std::string guid = guid_;
        RunOnUi([guid] { ResumePaused(guid); });
    }

private:
    std::string guid_, context_;
    IMPLEMENT_REFCOUNTING(ItemCallback);
};

bool MoveFile(const std::string& from, const std::string& to)
{
    // A rename is atomic and replaces an existing target, but it cannot cross file systems. The
    // copy below is for that case and overwrites the target likewise.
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
    // The path is given only once the file is there, so that a client does not open an unfinished
    // one.
    std::string path = d.complete ? d.target_path : "";
    // A context handler takes the updates alone, with a null browser; the page's client is asked
    // only when no such handler is set.
    if (ContextHandler()) {
        ContextHandler()->OnDownloadUpdated(nullptr, new Item(d, path), new ItemCallback(d.guid, d.browser_context));
        return;
    }
    CefRefPtr<CefDownloadHandler> handler =
        d.host && d.host->GetClient() ? d.host->GetClient()->GetDownloadHandler() : nullptr;
    if (!handler || !d.host->browser()) return;
    handler->OnDownloadUpdated(d.host->browser(), new Item(d, path), new ItemCallback(d.guid, d.browser_context));
}

std::string KitGuidOf(const std::string& browser_guid)
{
    auto it = BrowserGuids().find(browser_guid);
    return it == BrowserGuids().end() ? browser_guid : it->second;
}

// The browser's file of the current transfer, or "" when it has none.
std::string BrowserFile(const Download& d)
{
    std::string base = DownloadDir() + "/" + d.browser_guid;
    // The browser writes under the first name and renames to the second when it is done. An empty
    // file counts as present.
    for (const std::string& name : {base + ".crdownload", base}) {
        if (FileSize(name) >= 0) return name;
    }
    return "";
}

bool AppendFile(const std::string& from, const std::string& to)
{
    std::ofstream out(to, std::ios::binary | std::ios::app);
    if (!out) return false;
    int64_t size = FileSize(from);
    if (size < 0) return false;
    if (size == 0) return true;  // streaming nothing would set the fail bit
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    out << in.rdbuf();
    // Flushed before the stream is tested; otherwise a full disk could go unseen until the
    // destructor.
    out.flush();
    return static_cast<bool>(out);
}

bool OwnedByKit(const std::string& path)
{
    // The trailing slash is part of the comparison, so a sibling such as "downloads-old/x" does
    // not count as inside "downloads".
    std::string dir = DownloadDir() + "/";
    return !path.empty() && path.compare(0, dir.size(), dir) == 0;
}

void FillValidators(Download& d)
{
    auto it = RecentValidators().find(d.browser_url);
    if (it == RecentValidators().end()) return;
    // Only gaps are filled: validators the record already has, from its store or a resume's
    // response, are kept.
    if (d.etag.empty()) d.etag = it->second.etag;
    if (d.last_modified.empty()) d.last_modified = it->second.last_modified;
    if (d.mime_type.empty()) d.mime_type = it->second.mime_type;
}

void ClosePage(Download& d)
{
    // Once the session is out of the map, late events of the page are ignored. Clearing both ids
    // at the end lets this be called twice.
    if (!d.page_session.empty()) ResumePages().erase(d.page_session);
    Context* c = Context::Get();
    if (!d.page_target.empty() && c && c->connection()) {
        c->connection()->Send("Target.closeTarget", {{"targetId", d.page_target}}, "", nullptr);
    }
    d.page_target.clear();
    d.page_session.clear();
}

// Drops a download that has ended, with its hidden page and kept bytes.
void Forget(const std::string& guid)
{
    auto it = Downloads().find(guid);
    if (it == Downloads().end()) return;
    Download& d = it->second;
    ClosePage(d);
    BrowserGuids().erase(d.browser_guid);
    // Bytes are deleted only if the download did not complete and they lie in the kit's directory;
    // a stored download's partial file stays with the host.
    if (!d.complete && OwnedByKit(d.kept_path)) std::remove(d.kept_path.c_str());
    // This must be the last step: guid may refer to the string inside the record that is erased
    // here.
    Downloads().erase(it);
}

// Lies in the same directory as the browser's file, since a hard link cannot cross file systems.
std::string PausingLink(const Download& d) { return DownloadDir() + "/" + d.guid + ".pausing"; }

void PauseDownload(const std::string& guid)
{
    auto it = Downloads().find(guid);
    if (it == Downloads().end()) return;
    Download& d = it->second;
    // A pause needs a running transfer whose target the client has already decided.
    if (!d.continued || d.paused || d.pausing || d.complete || d.canceled || d.interrupted) {
        LOG(WARNING) << "download " << guid << " cannot be paused in its state";
        return;
    }
    // The link keeps the partial file's bytes once the browser deletes it.
    std::string file = BrowserFile(d);
    std::string link = PausingLink(d);
    // link() fails if the name exists, so one left by an earlier pause is removed first.
    std::remove(link.c_str());
    // No state has changed up to here, so after a failure the download simply runs on.
    if (file.empty() || ::link(file.c_str(), link.c_str()) != 0) {
        LOG(ERROR) << "download " << guid << " not paused: its partial file cannot be kept";
        return;
    }
    // Taken now because the list of recent validators is short and may have dropped this URL by
    // the time of the resume.
    FillValidators(d);
    // Set before the cancel is sent: the flag makes the "canceled" event lead to FinishPause
    // instead of ending the download.
    d.pausing = true;
    d.cancel_requested = true;
    SendCancel(d.browser_guid, d.browser_context);
}

// After the browser's cancel of a pause. The browser may still write until
// it deletes its name for the file, so that is waited for (bounded).
void FinishPause(const std::string& guid, int polls_left)
{
    auto it = Downloads().find(guid);
    if (it == Downloads().end()) return;
    Download& d = it->second;
    Context* c = Context::Get();
    // Each round looks the record up anew, as it may have been forgotten meanwhile. When no polls
    // are left, the pause goes on with the bytes that are there.
    if (!BrowserFile(d).empty() && polls_left > 0 && c) {
        c->PostUi([guid, polls_left] { FinishPause(guid, polls_left - 1); }, 10);
        return;
    }
    ClosePage(d);
    BrowserGuids().erase(d.browser_guid);
    std::string link = PausingLink(d);
    bool kept = false;
    // The first pause turns the link into the kept file; later ones append to it. With 1000 bytes
    // kept and 400 more fetched after a resume, the second pause leaves 1400.
    if (d.kept_path.empty()) {
        d.kept_path = DownloadDir() + "/" + d.guid + ".partial";
        kept = std::rename(link.c_str(), d.kept_path.c_str()) == 0;
    } else {
        kept = AppendFile(link, d.kept_path);
    }
    std::remove(link.c_str());
    d.pausing = false;
    d.cancel_requested = false;
    if (!kept) {
        LOG(ERROR) << "download " << guid << " lost its partial file at a pause";
        d.interrupted = true;
        Report(d);
        Forget(guid);
        return;
    }
    d.paused = true;
    // Taken from the file, not from the last progress event, because the next Range request starts
    // at exactly this size.
    d.received = std::max<int64_t>(0, FileSize(d.kept_path));
    Report(d);
}

// Asks for the rest of the download from a hidden page. False, with a log,
// when no page could be made; the download is then unchanged.
bool StartTransfer(Download& d)
{
    Context* c = Context::Get();
    devtools::Connection* connection = c ? c->connection() : nullptr;
    if (!connection) {
        LOG(ERROR) << "download " << d.guid << " not resumed: no browser runs";
        return false;
    }
    // Does nothing if this context was already enabled on the current connection. It has to come
    // before the page, whose download would otherwise not be saved under its guid.
    EnableDownloads(nullptr, d.browser_context);
    // The page starts blank so that interception is in place before the real URL is asked for.
    Json create = {{"url", "about:blank"}};
    if (!d.browser_context.empty()) create["browserContextId"] = d.browser_context;
    devtools::Reply target = connection->Call("Target.createTarget", create);
    if (!target.ok) {
        LOG(ERROR) << "download " << d.guid << " not resumed: " << target.error;
        return false;
    }
    d.page_target = target.result.value("targetId", "");
    devtools::Reply attached =
        connection->Call("Target.attachToTarget", {{"targetId", d.page_target}, {"flatten", true}});
    d.page_session = attached.ok ? attached.result.value("sessionId", "") : "";
    // Both stages are needed: the request to add the range headers, the response to turn it into a
    // download.
    Json patterns = Json::array({{{"urlPattern", "*"}, {"requestStage", "Request"}},
                                 {{"urlPattern", "*"}, {"requestStage", "Response"}}});
    // A failed attach is passed on as the result, so that one branch logs either failure and
    // closes the page.
    devtools::Reply fetch = attached.ok ? connection->Call("Fetch.enable", {{"patterns", patterns}}, d.page_session)
                                        : attached;
    if (!fetch.ok) {
        LOG(ERROR) << "download " << d.guid << " not resumed: " << fetch.error;
        ClosePage(d);
        return false;
    }
    // The session is registered before the navigation, as OnResumePageEvent ignores unknown
    // sessions and the paused request would then hang.
    ResumePages()[d.page_session] = d.guid;
    d.offset = d.kept_path.empty() ? 0 : std::max<int64_t>(0, FileSize(d.kept_path));
    d.received = d.offset;
    d.paused = false;
    connection->Send("Page.navigate", {{"url", d.browser_url}}, d.page_session, nullptr);
    return true;
}

void ResumePaused(const std::string& guid)
{
    auto it = Downloads().find(guid);
    if (it == Downloads().end()) return;
    if (!it->second.paused) {
        LOG(WARNING) << "download " << guid << " is not paused";
        return;
    }
    // After a failure paused is still true, so the client may try again.
    if (StartTransfer(it->second)) Report(it->second);
}

// "bytes first-last/total": first and total (-1 when "*"), false when
// it does not parse.
bool ParseContentRange(const std::string& text, int64_t* first, int64_t* total)
{
    long long a = 0, b = 0;
    char rest[32] = {};
    if (std::sscanf(text.c_str(), "bytes %lld-%lld/%31s", &a, &b, rest) != 3 || a < 0 || b < a) return false;
    *first = a;
    char* end = nullptr;
    long long t = std::strtoll(rest, &end, 10);
    *total = (end != rest && *end == '\0' && t > b) ? t : -1;
    return true;
}

void EndTransfer(const std::string& guid, const std::string& why)
{
    auto it = Downloads().find(guid);
    if (it == Downloads().end()) return;
    LOG(ERROR) << "download " << guid << " not resumed: " << why;
    it->second.interrupted = true;
    Report(it->second);
    // The record is gone after this, so callers must return without touching their reference to
    // it.
    Forget(guid);
}

// The hidden page's request (Range and If-Range added) and its response
// (made a plain download of the bytes it carries).
void OnResumeRequest(Download& d, const devtools::Message& message)
{
    Context* c = Context::Get();
    devtools::Connection* connection = c ? c->connection() : nullptr;
    if (!connection) return;
    const Json& p = message.body;
    Json id = p.value("requestId", "");
    const std::string& session = message.session_id;
    // A request pauses twice; a status code or an error reason is present only at the response
    // stage.
    if (!p.contains("responseStatusCode") && !p.contains("responseErrorReason")) {
        // The list given to the browser replaces the request's headers, so the existing ones are
        // copied before any are added.
        Json headers = Json::array();
        const Json& request = p.contains("request") ? p["request"] : Json::object();
        if (request.contains("headers") && request["headers"].is_object()) {
            for (auto h = request["headers"].begin(); h != request["headers"].end(); ++h) {
                if (h.value().is_string()) headers.push_back({{"name", h.key()}, {"value", h.value()}});
            }
        }
        // Without a validator a changed file would be spliced: ask for all.
        std::string validator = !d.etag.empty() ? d.etag : d.last_modified;
        // With 1000 bytes kept this asks for "bytes=1000-". If-Range makes the server send the
        // whole file with 200 when the validator no longer fits, which the response stage handles.
        if (d.offset > 0 && !validator.empty()) {
            headers.push_back({{"name", "Range"}, {"value", "bytes=" + std::to_string(d.offset) + "-"}});
            headers.push_back({{"name", "If-Range"}, {"value", validator}});
        }
        connection->Send("Fetch.continueRequest", {{"requestId", id}, {"headers", headers}}, session, nullptr);
        return;
    }
    if (p.contains("responseErrorReason")) {
        connection->Send("Fetch.continueRequest", {{"requestId", id}}, session, nullptr);
        // Comes after the send because it erases d.
        EndTransfer(d.guid, p.value("responseErrorReason", ""));
        return;
    }
    int status = p.value("responseStatusCode", 0);
    const Json& response_headers = p.contains("responseHeaders") ? p["responseHeaders"] : Json::array();
    // The request to the new address pauses here again and gets its range headers in the same way.
    if (status >= 300 && status < 400) {  // a redirect: followed
        connection->Send("Fetch.continueRequest", {{"requestId", id}}, session, nullptr);
        return;
    }
    int64_t first = -1, total = -1;
    // The part must start exactly where the kept bytes end. With 1000 kept, a 206 that starts at
    // 900 would repeat 100 bytes when appended, so it is refused below.
    bool rest = status == 206 && d.offset > 0 &&
                ParseContentRange(HeaderValue(response_headers, "Content-Range"), &first, &total) &&
                first == d.offset;
    if (status != 200 && !rest) {
        connection->Send("Fetch.failRequest", {{"requestId", id}, {"errorReason", "Failed"}}, session, nullptr);
        EndTransfer(d.guid, "the server answered " + std::to_string(status));
        return;
    }
    if (!rest) {
        // The whole file again: the kept bytes go.
        d.offset = 0;
        d.received = 0;
        // Completion and pause append to the kept file, so it has to be emptied before a full body
        // arrives.
        if (!d.kept_path.empty() && FileSize(d.kept_path) > 0 && ::truncate(d.kept_path.c_str(), 0) != 0) {
            connection->Send("Fetch.failRequest", {{"requestId", id}, {"errorReason", "Failed"}}, session, nullptr);
            EndTransfer(d.guid, "its kept bytes cannot be dropped");
            return;
        }
        std::string length = HeaderValue(response_headers, "Content-Length");
        total = length.empty() ? -1 : std::strtoll(length.c_str(), nullptr, 10);
    }
    // For a 206 this is the size of the whole file from Content-Range, not of the part. An unknown
    // size leaves the earlier total in place.
    if (total > 0) d.total = total;
    std::string etag = HeaderValue(response_headers, "ETag");
    // The newest validators replace the old ones, so that a later resume checks against the
    // version now being fetched.
    if (!etag.empty()) d.etag = etag;
    std::string modified = HeaderValue(response_headers, "Last-Modified");
    if (!modified.empty()) d.last_modified = modified;
    Json headers = Json::array();
    for (const Json& h : response_headers) {
        std::string name = h.is_object() ? h.value("name", "") : "";
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Content-Range would contradict the status 200 sent below, and the server's own
        // disposition would compete with the one added here.
        if (name.empty() || name == "content-range" || name == "content-disposition") continue;
        headers.push_back(h);
    }
    headers.push_back({{"name", "Content-Disposition"}, {"value", "attachment"}});
    // With 200 and "attachment" the browser saves the part as a complete file of its own, counting
    // from zero; OnDownloadEvent adds the offset back.
    connection->Send("Fetch.continueResponse", {{"requestId", id}, {"responseCode", 200}, {"responseHeaders", headers}},
                     session, nullptr);
}

}  // namespace

void SetBrowserContextDownloadHandler(CefRefPtr<CefDownloadHandler> handler) { ContextHandler() = handler; }

void CancelDownload(const std::string& guid)
{
    RunOnUi([guid] {
        auto it = Downloads().find(guid);
        if (it == Downloads().end()) {
            // An unknown guid is still passed to the browser, which may have a transfer the kit
            // has no record of.
            SendCancel(guid, "");
            return;
        }
        Download& d = it->second;
        if (d.paused) {
            // The browser no longer knows it: cancelled here.
            d.paused = false;
            d.canceled = true;
            Report(d);
            Forget(guid);
            return;
        }
        // Makes the coming "canceled" event count as a cancel, not as a network failure. It also
        // stays set for a resumed transfer the browser has not announced yet.
        d.cancel_requested = true;
        SendCancel(d.browser_guid, d.browser_context);
    });
}

ResumeResult ResumeStoredDownload(const StoredDownload& stored)
{
    Context* c = Context::Get();
    if (!c) return ResumeResult::kNoContext;
    if (!c->connection()) return ResumeResult::kNoBrowser;
    // The caller gets kStarted whatever happens in this task. A page that cannot be made is
    // reported as an interrupted download; a duplicate or a file that cannot be cut is only
    // logged.
    RunOnUi([stored] {
        // Both maps are checked, as the guid may belong to a download or to the current transfer
        // of a resumed one.
        if (Downloads().count(stored.guid) || BrowserGuids().count(stored.guid)) {
            LOG(ERROR) << "download " << stored.guid << " runs already, not resumed again";
            return;
        }
        Download d;
        d.id = g_next_id++;
        d.guid = d.browser_guid = stored.guid;
        d.url = stored.url;
        d.browser_url = url::MapToBrowser(stored.url);
        d.target_path = stored.full_path;
        // The target is known from the store, so the client is not asked again and completion may
        // save to it.
        d.continued = true;
        d.detached = true;
        d.etag = stored.etag;
        d.last_modified = stored.last_modified;
        d.mime_type = stored.mime_type;
        d.total = stored.total_bytes > 0 ? stored.total_bytes : -1;
        size_t slash = stored.full_path.find_last_of('/');
        d.suggested_name = slash == std::string::npos ? stored.full_path : stored.full_path.substr(slash + 1);
        // The stored bytes stay in the host's file; more than it says it
        // received are not trusted.
        d.kept_path = stored.full_path;
        int64_t size = FileSize(stored.full_path);
        // With 1500 bytes on disk and 1000 recorded, the file is cut to 1000. A shorter file, say
        // 800 bytes, is left as it is and the transfer continues from 800.
        if (size > stored.received_bytes && ::truncate(stored.full_path.c_str(), std::max<int64_t>(0, stored.received_bytes)) != 0) {
            LOG(ERROR) << "download " << stored.guid << " not resumed: its file cannot be cut to its received bytes";
            return;
        }
        // From here on the record in the map is used, not the local copy, because later events
        // find and change that one.
        Download& kept = Downloads()[d.guid] = d;
        if (!StartTransfer(kept)) {
            kept.interrupted = true;
            Report(kept);
            Forget(kept.guid);
            return;
        }
        Report(kept);
    });
    return ResumeResult::kStarted;
}

void NoteDocumentResponse(const std::string& url, const Json& headers)
{
    Validators v{HeaderValue(headers, "ETag"), HeaderValue(headers, "Last-Modified"),
                 HeaderValue(headers, "Content-Type")};
    size_t semicolon = v.mime_type.find(';');
    // "application/zip; charset=binary" is kept as "application/zip".
    if (semicolon != std::string::npos) v.mime_type.resize(semicolon);
    // Without either validator an entry would not help a resume, so it does not take a place in
    // the list.
    if (v.etag.empty() && v.last_modified.empty()) return;
    auto& recent = RecentValidators();
    // The entry dropped is the first in URL order, not the oldest. Updating a URL that is already
    // listed drops nothing.
    if (recent.size() >= kMaxRecentValidators && !recent.count(url)) recent.erase(recent.begin());
    recent[url] = v;
}

void OnResumePageEvent(const devtools::Message& message)
{
    auto page = ResumePages().find(message.session_id);
    if (page == ResumePages().end() || message.method != "Fetch.requestPaused") return;
    auto it = Downloads().find(page->second);
    if (it != Downloads().end()) OnResumeRequest(it->second, message);
}

void EnableDownloads(CefBrowserHostCore* host, const std::string& browser_context_id)
{
    (void)host;
    Context* c = Context::Get();
    if (!c || !c->connection()) return;
    // A new connection knows nothing of earlier settings, so each context has to be enabled again
    // on it.
    if (g_enabled_for != c->connection()) {
        g_enabled_for = c->connection();
        g_enabled_contexts.clear();
    }
    // insert tells whether the context is new, so the command is sent once for each context and
    // connection.
    if (!g_enabled_contexts.insert(browser_context_id).second) return;
    std::string dir = DownloadDir();
    ::mkdir(dir.c_str(), 0700);
    // "allowAndName" makes the browser name files by guid; BrowserFile and the completion step
    // build their paths on that.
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
        std::string frame = p.value("frameId", "");
        // A resumed transfer is recognised by its frame: the main frame of the hidden page has the
        // same id as the page's target.
        for (auto& entry : Downloads()) {
            Download& resumed = entry.second;
            if (resumed.page_target.empty() || resumed.page_target != frame) continue;
            // The rest of a resumed download: its target is decided.
            BrowserGuids().erase(resumed.browser_guid);
            resumed.browser_guid = guid;
            BrowserGuids()[guid] = resumed.guid;
            // Cancelled before the browser knew this transfer.
            if (resumed.cancel_requested) SendCancel(guid, resumed.browser_context);
            return;
        }
        CefRefPtr<CefBrowserHostCore> host = c->FindByTarget(p.value("frameId", ""));
        Download d;
        d.id = g_next_id++;
        d.guid = guid;
        d.browser_url = p.value("url", "");
        d.url = url::MapFromBrowser(d.browser_url);
        d.browser_guid = guid;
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
        FillValidators(d);
        // Stored before any handler is asked, because the handler may call Continue at once and
        // that looks the guid up here.
        Download& stored = Downloads()[guid] = d;
        CefRefPtr<CefDownloadHandler> handler =
            host && host->GetClient() ? host->GetClient()->GetDownloadHandler() : nullptr;
        CefRefPtr<CefBrowser> browser = host ? host->browser() : nullptr;
        // Unlike in Report, both handlers are asked here; the context's comes first and may get a
        // null browser.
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
    std::string kit_guid = KitGuidOf(guid);
    auto it = Downloads().find(kit_guid);
    // Late events of a paused transfer are dropped, so they cannot overwrite the size taken from
    // the kept file.
    if (it == Downloads().end() || it->second.paused) return;
    Download& d = it->second;
    int64_t total = static_cast<int64_t>(p.value("totalBytes", -1.0));
    // The browser counts just the current transfer. With offset 1000, its 500 of 4000 bytes become
    // 1500 of 5000.
    if (total > 0) d.total = d.offset + total;
    d.received = d.offset + static_cast<int64_t>(p.value("receivedBytes", 0.0));
    std::string state = p.value("state", "inProgress");
    std::string saved = DownloadDir() + "/" + guid;
    if (state == "completed") {
        if (d.pausing) {
            // It finished before the pause reached the browser.
            std::remove(PausingLink(d).c_str());
            d.pausing = false;
        }
        // With kept bytes, the new file is appended to them and the result moved to the target;
        // otherwise the browser's file is moved directly. For a stored download kept file and
        // target are the same path, and renaming a file to itself succeeds.
        bool kept_first = !d.kept_path.empty();
        if (!d.continued) {
            // Nobody said where to put it: a cancelled download.
            std::remove(saved.c_str());
            d.canceled = true;
        } else if (kept_first ? AppendFile(saved, d.kept_path) && MoveFile(d.kept_path, d.target_path)
                              : MoveFile(saved, d.target_path)) {
            d.complete = true;
        } else {
            LOG(ERROR) << "download could not be saved to " << d.target_path;
            d.canceled = true;
        }
        // Appending leaves the browser's file in place, so it is removed here; after a move this
        // finds nothing.
        std::remove(saved.c_str());
        if (d.complete) d.received = std::max<int64_t>(d.received, FileSize(d.target_path));
    } else if (state == "canceled") {
        if (d.pausing) {
            // Returns without a report, since FinishPause reports the paused state once the bytes
            // are secured.
            FinishPause(kit_guid, 500);
            return;
        }
        // The browser says canceled for a dropped connection too.
        if (d.cancel_requested || !d.continued) {
            d.canceled = true;
        } else {
            d.interrupted = true;
            std::remove(saved.c_str());
        }
    }
    Report(d);
    // Forgetting follows the report, which still reads the record; d is invalid afterwards.
    if (d.complete || d.canceled || d.interrupted) Forget(kit_guid);
}

}  // namespace cef_kit
