/*
 * Asks the browser over DevTools for storage usage and has it clear storage, with one command per
 * origin. Origins seen earlier through NoteStorageOrigin are kept per request context, and
 * GetStorageOrigins and a ClearStorage without an origin cover just those. Send picks where a
 * command goes, and a shared counter joins the answers of several origins into one callback. The
 * origin map has no lock, so the functions that use it must run on one thread.
 */
#include "content/storage_partition.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <memory>
#include <set>

#include "base/logging.h"
#include "src/kit_context.h"

using devtools::Json;
using devtools::Reply;

namespace content {
namespace {

std::map<CefRequestContext*, std::set<std::string>>& Origins()
{
    // Keyed by bare pointer; the map does not keep a context alive.
    static std::map<CefRequestContext*, std::set<std::string>> origins;
    return origins;
}

// "https://a.b:8080/x" -> "https://a.b:8080"; "" for opaque origins.
std::string OriginOf(const std::string& text)
{
    size_t scheme_end = text.find("://");
    if (scheme_end == std::string::npos) return "";
    size_t host_end = text.find_first_of("/?#", scheme_end + 3);
    std::string origin = text.substr(0, host_end);
    return origin.size() > scheme_end + 3 ? origin : "";
}

// Storage commands act on the browser context of the session they are sent
// on: a page of the context when one is open, else the browser's default.
void Send(CefRefPtr<CefRequestContext> context, const std::string& method, Json params,
          std::function<void(Reply)> on_ui)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    CefRefPtr<CefBrowserHostCore> page = c && context ? c->FindByRequestContext(context.get()) : nullptr;
    if (page) {
        page->Send(method, std::move(params), on_ui);
        return;
    }
    // Only the global context, or none, may fall back to the browser's default storage; for
    // another one the command would act on the wrong data, so it gets an error.
    if (context && !context->IsGlobal()) {
        Reply r;
        r.error = "no open page of this context";
        if (c) c->PostUi([on_ui, r] { on_ui(r); });
        return;
    }
    devtools::Connection* connection = c ? c->EnsureConnection(1.0, 0, 0) : nullptr;
    if (!connection) {
        Reply r;
        r.error = "no browser";
        on_ui(r);
        return;
    }
    connection->Send(method, std::move(params), "", [on_ui](Reply r) {
        // The posted closure shares the reply by pointer, so copying the closure does not copy the
        // result. The context is looked up anew as it may be gone by now, and then the answer is
        // dropped.
        auto shared = std::make_shared<Reply>(std::move(r));
        cef_kit::Context* ui = cef_kit::Context::Get();
        if (ui) ui->PostUi([on_ui, shared] { on_ui(std::move(*shared)); });
    });
}

}  // namespace

std::string StorageTypesOf(uint32_t mask)
{
    static const struct {
        uint32_t bit;
        const char* type;
    } kTypes[] = {
        {REMOVE_DATA_MASK_COOKIES, "cookies"},           {REMOVE_DATA_MASK_FILE_SYSTEMS, "file_systems"},
        {REMOVE_DATA_MASK_INDEXEDDB, "indexeddb"},       {REMOVE_DATA_MASK_LOCAL_STORAGE, "local_storage"},
        {REMOVE_DATA_MASK_SHADER_CACHE, "shader_cache"}, {REMOVE_DATA_MASK_WEBSQL, "websql"},
        {REMOVE_DATA_MASK_SERVICE_WORKERS, "service_workers"}, {REMOVE_DATA_MASK_CACHE_STORAGE, "cache_storage"},
    };
    std::string types;
    for (const auto& t : kTypes) {
        // Output follows the table's order: cookies and websql give cookies,websql. Bits not in
        // the table are ignored.
        if (!(mask & t.bit)) continue;
        if (!types.empty()) types += ",";
        types += t.type;
    }
    return types;
}

void NoteStorageOrigin(CefRefPtr<CefRequestContext> context, const std::string& url)
{
    std::string origin = OriginOf(url);
    if (!context || origin.empty() || origin.rfind("http", 0) != 0) return;
    Origins()[context.get()].insert(origin);
}

namespace {

// Usage and quota of a Storage.getUsageAndQuota reply, -1 each when none.
std::pair<int64_t, int64_t> UsageOf(const Reply& r)
{
    if (!r.ok) {
        LOG(WARNING) << "storage usage not available: " << r.error;
        return {-1, -1};
    }
    // Read as doubles, since DevTools numbers need not be integers; a missing field gives -1.
    return {static_cast<int64_t>(r.result.value("usage", -1.0)), static_cast<int64_t>(r.result.value("quota", -1.0))};
}

// One answer per origin, from any thread; the last one completes the list,
// in origin order.
struct OriginGather {
    std::mutex lock;
    std::vector<OriginUsage> results;
    size_t waiting = 0;
    std::function<void(std::vector<OriginUsage>)> done;
    // True for the last answer: results is then whole.
    bool Add(const std::string& origin, int64_t usage, int64_t quota)
    {
        std::lock_guard<std::mutex> hold(lock);
        // Origins with nothing stored or no answer are left out but still counted: usages 500, 0
        // and -1 end with one entry, and the third call returns true.
        if (usage > 0) results.push_back({origin + "/", usage, quota});
        if (--waiting != 0) return false;
        std::sort(results.begin(), results.end(),
                  [](const OriginUsage& a, const OriginUsage& b) { return a.origin < b.origin; });
        return true;
    }
};

}  // namespace

void GetUsageAndQuota(CefRefPtr<CefRequestContext> context, const std::string& origin,
                      std::function<void(int64_t, int64_t)> done)
{
    std::string o = OriginOf(origin.empty() ? "" : origin + (origin.back() == '/' ? "" : "/"));
    if (o.empty()) {
        done(-1, -1);
        return;
    }
    Send(context, "Storage.getUsageAndQuota", {{"origin", o}}, [done](Reply r) {
        std::pair<int64_t, int64_t> usage = UsageOf(r);
        done(usage.first, usage.second);
    });
}

void GetStorageOrigins(CefRefPtr<CefRequestContext> context, std::function<void(std::vector<OriginUsage>)> done)
{
    std::set<std::string> known = context ? Origins()[context.get()] : std::set<std::string>();
    if (known.empty()) {
        done({});
        return;
    }
    cef_kit::Context* c = cef_kit::Context::Get();
    CefRefPtr<CefBrowserHostCore> page = c ? c->FindByRequestContext(context.get()) : nullptr;
    devtools::Connection* connection = c ? c->connection() : nullptr;
    auto gather = std::make_shared<OriginGather>();
    // Set in full before the first command, as answers may arrive on the other thread while the
    // loop still runs.
    gather->waiting = known.size();
    gather->done = std::move(done);
    if (page && connection && !page->session_id().empty()) {
        // Answers are gathered on the connection's thread as they come; only
        // the list crosses to the UI thread, once.
        for (const std::string& origin : known) {
            connection->Send("Storage.getUsageAndQuota", {{"origin", origin}}, page->session_id(),
                             [gather, origin](const Reply& r) {
                                 std::pair<int64_t, int64_t> usage = UsageOf(r);
                                 if (!gather->Add(origin, usage.first, usage.second)) return;
                                 cef_kit::Context* ui = cef_kit::Context::Get();
                                 // No Add follows the last answer, so results can be moved without
                                 // the lock.
                                 if (ui) ui->PostUi([gather] { gather->done(std::move(gather->results)); });
                             });
        }
        return;
    }
    // Without a page session each query goes through Send. An error there can answer at once, so
    // done may run before this function returns.
    for (const std::string& origin : known) {
        GetUsageAndQuota(context, origin, [gather, origin](int64_t usage, int64_t quota) {
            if (gather->Add(origin, usage, quota)) gather->done(std::move(gather->results));
        });
    }
}

void ClearStorage(CefRefPtr<CefRequestContext> context, const std::string& origin, uint32_t mask,
                  std::function<void()> done)
{
    std::string types = StorageTypesOf(mask);
    std::vector<std::string> targets;
    if (origin.empty()) {
        if (context) {
            for (const std::string& o : Origins()[context.get()]) targets.push_back(o);
        }
    } else {
        std::string o = OriginOf(origin + (origin.back() == '/' ? "" : "/"));
        if (!o.empty()) targets.push_back(o);
    }
    if (types.empty() || targets.empty()) {
        cef_kit::Context* c = cef_kit::Context::Get();
        // Nothing to clear still counts as finished, and done is posted rather than called from
        // here.
        if (c && done) c->PostUi(done);
        return;
    }
    // A plain counter without a lock, so it relies on Send's answers coming one at a time.
    auto waiting = std::make_shared<size_t>(targets.size());
    for (const std::string& o : targets) {
        Send(context, "Storage.clearDataForOrigin", {{"origin", o}, {"storageTypes", types}}, [waiting, done, o](Reply r) {
            if (!r.ok) LOG(WARNING) << "storage of " << o << " not cleared: " << r.error;
            // A failed origin is logged and counted like the rest, so done means that every origin
            // has answered, not that each was cleared.
            if (--*waiting == 0 && done) done();
        });
    }
}

}  // namespace content
