/*
 * Serves cookie reads, writes, deletes and flushes from one of two places: a local CookieMonster,
 * or the browser's own jar once a network cookie manager has been attached. Public calls wrap
 * their work in a Task and post it to the client thread, where the store, the pending queue and
 * the attached manager are used. While the browser's jar is being attached, tasks wait in the
 * queue and run after the local cookies have been imported. WithStore hides which jar is in use by
 * handing each task a CookieMonster, either the real local one or a temporary view. Releasing the
 * jar copies its cookies back, so later tasks continue on the local store.
 */
#include "port/cef/libcef/browser/cookie_manager_impl.h"

#include <utility>

#include "base/logging.h"
#include "base/path_service.h"
#include "base/synchronization.h"
#include "base/time.h"
#include "mivo_adapter_helper.h"
#include "net/cookie_line.h"
#include "net/extras/sqlite/sqlite_persistent_cookie_store.h"
#include "port/base/base_paths_mivo.h"
#include "port/components/os_crypt/sync/os_crypt_mivo.h"
#include "services/network/net_helpers.h"
#include "url/gurl.h"

namespace {

double Now()
{
    return base::Time::Now().InSecondsFSinceUnixEpoch();
}

// Gives each cookie LEGACY semantics, under which Chromium does not treat a cookie lacking a
// SameSite attribute as Lax.
class LegacyAccessDelegate : public net::CookieAccessDelegate {
public:
    net::CookieAccessSemantics GetAccessSemantics(const net::CanonicalCookie&) const override
    {
        return net::CookieAccessSemantics::LEGACY;
    }
};

// The URL as given, or its https form when the text is a bare host.
bool RepairUrl(const std::string& text, GURL* out)
{
    GURL url(text);
    if (url.is_valid()) {
        *out = url;
        return true;
    }
    GURL https("https://" + text);
    if (https.is_valid() && https.host() == text) {
        *out = https;
        return true;
    }
    return false;
}

std::string CookiesPath()
{
    base::FilePath dir;
    // When the cache directory is unknown the path is empty, and GetLocalCookieStore then runs
    // without a database.
    if (!base::PathService::Get(base::DIR_CACHE_MIVO, &dir)) return std::string();
    return dir.Append("Cookies").value();
}

bool IsPcDevice()
{
    MIVO::Pexa::SystemPropertiesAdapter* properties =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetSystemPropertiesInstance();
    // Without an adapter the type falls back to 0, which counts as not a PC, so session cookies
    // are persisted.
    int32_t type = properties ? properties->GetDeviceType() : 0;
    return type == 1 || type == 2;
}

}  // namespace

CefCookieManagerImpl::CefCookieManagerImpl(std::string store_path, const char* log_name)
    : log_name_(log_name), store_path_(std::move(store_path))
{
    // Both threads start before the runner is taken and before the manager is handed out, so a
    // public call can post at once. The store itself is not opened here; the first task that needs
    // it does that.
    client_thread_.Start();
    backend_thread_.Start();
    client_runner_ = client_thread_.task_runner();
    is_pc_device_ = IsPcDevice();
    LOG(DEBUG) << "cookie is_pc_device:" << (is_pc_device_ ? 1 : 0) << "database path: " << store_path_;
}

// The order matters: the client thread stops first so that no task still uses the store, then the
// store goes, and the backend thread stops last because the persistent store was given its runner
// for database work.
CefCookieManagerImpl::~CefCookieManagerImpl()
{
    *alive_ = false;
    client_thread_.Stop();
    local_store_.reset();
    backend_thread_.Stop();
}

CefRefPtr<CefCookieManagerImpl> CefCookieManagerImpl::GetInstance()
{
    // One reference kept for the process: the client thread outlives every caller.
    static CefCookieManagerImpl* instance = [] {
        auto* manager = new CefCookieManagerImpl(CookiesPath(), "CefCookieManagerImpl");
        manager->AddRef();
        return manager;
    }();
    return instance;
}

// Separate from the regular manager's instance, with its own threads, queue, local store and
// attached jar. The static initializer runs once even when several threads make the first call
// together.
CefRefPtr<CefIncognitoCookieManagerImpl> CefIncognitoCookieManagerImpl::GetInstance()
{
    static CefIncognitoCookieManagerImpl* instance = [] {
        auto* manager = new CefIncognitoCookieManagerImpl();
        manager->AddRef();
        return manager;
    }();
    return instance;
}

// Passing no store path is the whole difference in set-up: GetLocalCookieStore then creates no
// SQLite store, and the cookies stay in memory.
CefIncognitoCookieManagerImpl::CefIncognitoCookieManagerImpl()
    : CefCookieManagerImpl(std::string(), "CefIncognitoCookieManagerImpl")
{
}

bool CefCookieManagerImpl::RunsOnClientThread() const
{
    return client_runner_ && client_runner_->RunsTasksInCurrentSequence();
}

// Returns true when the call must be refused. A synchronous call waits for a task on the client
// thread, so making it from that same thread would block forever. Each caller turns the refusal
// into its own failure result, and must ask before RunCookieTaskSync.
bool CefCookieManagerImpl::RefuseSyncOnClientThread(const char* operation)
{
    if (!RunsOnClientThread()) return false;
    LOG(ERROR) << log_name_ << "::" << operation << " is_sync called on the cookie client thread; it would wait for itself";
    return true;
}

// The captured reference keeps the manager alive until the posted task has run. The lambda is
// mutable so that the task can be moved into the queue instead of copied again.
void CefCookieManagerImpl::RunCookieTaskAsync(Task task)
{
    std::weak_ptr<bool> alive = alive_;
    CefRefPtr<CefCookieManagerImpl> self(this);
    client_runner_->PostTask([self, alive, task]() mutable {
        if (alive.lock()) self->RunPendingCookieTasks(std::move(task));
    });
}

// Blocks the caller until the task invokes its completion, so every path through a task must call
// done exactly once. The task may sit in the pending queue first, in which case the wait also
// covers the attaching of the browser's jar. The event is shared because the signalling side may
// still hold it when the waiting side returns.
void CefCookieManagerImpl::RunCookieTaskSync(Task task)
{
    auto event = std::make_shared<base::WaitableEvent>(base::WaitableEvent::ResetPolicy::AUTOMATIC);
    RunCookieTaskAsync([task, event](std::function<void()> done) {
        task([event, done] {
            // The queue passes a null completion, so it is tested here, while the task itself
            // receives a real one that signals the event.
            if (done) done();
            event->Signal();
        });
    });
    event->Wait();
}

// Runs on the client thread. New tasks go to the back of the queue, so order is kept across a
// wait; a null task adds nothing and only drains what is queued.
void CefCookieManagerImpl::RunPendingCookieTasks(Task task)
{
    if (task) pending_.push_back(std::move(task));
    if (network_service_starting_) {
        LOG(DEBUG) << "network service starting";
        return;
    }
    while (!pending_.empty()) {
        Task next = std::move(pending_.front());
        // The task leaves the queue before it runs, because attaching a jar can re-enter this
        // method and would otherwise run the same task again.
        pending_.pop_front();
        next(nullptr);
    }
}

// Creates the store on first use and returns the same one afterwards. The pointer remains owned by
// the manager. Call it on the client thread, since creation is not locked.
net::CookieMonster* CefCookieManagerImpl::GetLocalCookieStore()
{
    if (local_store_) return local_store_.get();
    std::shared_ptr<net::PersistentCookieStore> persistent;
    if (!store_path_.empty()) {
        persistent = std::make_shared<net::SQLitePersistentCookieStore>(store_path_, backend_thread_.task_runner(), true,
                                                                        os_crypt::GetCookieCryptoDelegate());
    }
    auto store = std::make_unique<net::CookieMonster>(persistent);
    std::vector<std::string> schemes = {"http", "https", "ws", "wss"};
    // The file flag is read only at this moment, which is why later changes to it do not alter an
    // existing local store.
    if (file_scheme_allowed_) schemes.push_back("file");
    store->SetCookieableSchemes(schemes);
    // Session cookies survive a restart except on a PC device, provided there is a database to
    // hold them.
    store->SetPersistSessionCookies(!is_pc_device_);
    local_store_created_ = true;
    store->SetCookieAccessDelegate(std::make_unique<LegacyAccessDelegate>());
    local_store_ = std::move(store);
    return local_store_.get();
}

// Runs the work before returning, so callers may capture locals by reference. The store pointer is
// valid only during the call. With a browser jar attached, the work sees a temporary copy: changes
// to it vanish afterwards, so a writer must also send them to network_cookie_manager_. False means
// that the jar could not be read and the work did not run.
bool CefCookieManagerImpl::WithStore(const std::function<void(net::CookieMonster*)>& work)
{
    if (!network_cookie_manager_) {
        work(GetLocalCookieStore());
        return true;
    }
    std::vector<CefCookie> jar;
    if (!network_cookie_manager_->GetAllCookies(&jar)) return false;
    double now = Now();
    std::vector<std::unique_ptr<net::CanonicalCookie>> cookies;
    for (const CefCookie& c : jar) {
        if (auto cookie = net::CanonicalCookie::FromCefCookie(c, now, now)) cookies.push_back(std::move(cookie));
    }
    net::CookieMonster view(nullptr);
    // The view takes its schemes from the local store, creating that store if needed, so both
    // accept the same kinds of URL.
    view.SetCookieableSchemes(GetLocalCookieStore()->cookieable_schemes());
    view.InitializeWith(std::move(cookies));
    work(&view);
    return true;
}

// Replaces the local cookies with the browser's. It needs an attached manager and must run on the
// client thread.
bool CefCookieManagerImpl::WriteJarBack()
{
    std::vector<CefCookie> jar;
    // The jar is read before anything is deleted, so a failed read leaves the local cookies as
    // they were.
    if (!network_cookie_manager_->GetAllCookies(&jar)) return false;
    net::CookieMonster* local = GetLocalCookieStore();
    local->DeleteAllMatchingInfo(net::CookieDeletionInfo(), nullptr);
    double now = Now();
    for (const CefCookie& c : jar) {
        std::unique_ptr<net::CanonicalCookie> cookie = net::CanonicalCookie::FromCefCookie(c, now, now);
        if (!cookie) continue;
        std::string host = cookie->Domain()[0] == '.' ? cookie->Domain().substr(1) : cookie->Domain();
        GURL source("https://" + host + cookie->Path());
        local->SetCanonicalCookie(std::move(cookie), source, net::CookieOptions::MakeAllInclusive(), nullptr);
    }
    return true;
}

// Switches the manager from the local store to the browser's jar, and returns once the switch is
// complete.
void CefCookieManagerImpl::SetNetWorkCookieManager(std::shared_ptr<network::CookieManager> cookie_manager)
{
    LOG(INFO) << log_name_ << "::SetNetWorkCookieManager cookie_manager_remote";
    if (RefuseSyncOnClientThread("SetNetWorkCookieManager")) return;
    CefRefPtr<CefCookieManagerImpl> self(this);
    RunCookieTaskSync([self, cookie_manager](std::function<void()> done) {
        LOG(INFO) << self->log_name_ << "::SetNetWorkCookieManagerRemoteAsync";
        // From here on, newly arriving tasks are queued, so none of them can change the local
        // store between its flush and the import.
        self->network_service_starting_ = true;
        auto complete = [self, cookie_manager, done] {
            // The local cookies go into the browser's jar first.
            std::vector<CefCookie> local;
            self->GetLocalCookieStore()->GetAllCookies([&](const net::CookieList& list) {
                for (const net::CanonicalCookie& c : list) local.push_back(c.ToCefCookie());
            });
            if (!cookie_manager->SetCookies(local)) LOG(ERROR) << "local cookies not imported into the browser";
            // A refusal of third-party cookies made before the browser ran.
            if (!net_service::NetHelpers::third_party_cookies) cookie_manager->BlockThirdPartyCookies(true);
            LOG(INFO) << self->log_name_ << "::SetNetWorkCookieManagerRemoteComplete";
            // The import comes before these two assignments, so a queued task sees the browser's
            // jar with the local cookies already in it. The queue is drained last, since it would
            // stay blocked while the starting flag is set.
            self->network_service_starting_ = false;
            self->network_cookie_manager_ = cookie_manager;
            if (done) done();
            self->RunPendingCookieTasks(nullptr);
        };
        // Only an existing store can have unwritten changes. Its flush callback posts the
        // completion to the client thread, where the manager's state may be touched; without a
        // store, the completion runs directly and loads the cookies itself.
        if (self->local_store_created_) {
            std::shared_ptr<base::TaskRunner> client = self->client_runner_;
            self->local_store_->FlushStore([client, complete] { client->PostTask(complete); });
        } else {
            complete();
        }
    });
}

// Copies the browser's cookies into the local store, detaches the jar and waits for the flush.
// With no jar attached it finishes at once.
void CefCookieManagerImpl::ReleaseNetWorkCookieManager()
{
    if (RefuseSyncOnClientThread("ReleaseNetWorkCookieManager")) return;
    CefRefPtr<CefCookieManagerImpl> self(this);
    RunCookieTaskSync([self](std::function<void()> done) {
        if (!self->network_cookie_manager_) {
            if (done) done();
            return;
        }
        LOG(INFO) << self->log_name_ << "::ReleaseNetWorkCookieManager";
        // A browser that died took its jar along: "Cookies" keeps the last flush.
        if (!self->WriteJarBack()) LOG(ERROR) << self->log_name_ << " browser's cookies not written back";
        // Detached even when the copy failed, so that later tasks use the local store rather than
        // a browser that no longer answers.
        self->network_cookie_manager_ = nullptr;
        // The caller goes on once the rows are on disk.
        self->GetLocalCookieStore()->FlushStore([done] {
            if (done) done();
        });
    });
}

// Reports an empty list as a single visit with a blank cookie and a total of 0, so the visitor
// still learns that the search ended. For three cookies it gets indexes 0, 1 and 2 with total 3.
// Returning false stops the visits, yet the cookie line is still delivered and covers the whole
// list.
void CefCookieManagerImpl::VisitCookieList(CefRefPtr<CefCookieVisitor> visitor, const net::CookieList& list)
{
    if (list.empty()) {
        bool remove = false;
        visitor->Visit(CefCookie(), 0, 0, remove);
        return;
    }
    int total = static_cast<int>(list.size());
    for (int i = 0; i < total; ++i) {
        bool remove = false;
        // The local store ignores a deletion asked by the visitor.
        if (!visitor->Visit(list[static_cast<size_t>(i)].ToCefCookie(), i, total, remove)) break;
    }
    visitor->SetCookieLine(net::CanonicalCookieLine(list));
}

// True means that the visit was accepted, not that cookies were found. A browser jar that cannot
// be read looks to the visitor like an empty one.
bool CefCookieManagerImpl::VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor, bool is_sync)
{
    if (!visitor) return false;
    if (is_sync && RefuseSyncOnClientThread("VisitAllCookies")) return false;
    LOG(DEBUG) << log_name_ << "::VisitAllCookies is_sync: " << (is_sync ? 1 : 0);
    CefRefPtr<CefCookieManagerImpl> self(this);
    Task task = [self, visitor](std::function<void()> done) {
        if (!self->WithStore([&](net::CookieMonster* store) {
                store->GetAllCookies([&](const net::CookieList& list) { self->VisitCookieList(visitor, list); });
            })) {
            self->VisitCookieList(visitor, net::CookieList());
        }
        if (done) done();
    };
    is_sync ? RunCookieTaskSync(task) : RunCookieTaskAsync(task);
    return true;
}

// The URL is repaired on the calling thread, so a bad one is reported by the return value and the
// visitor is never called. The unnamed flag has no effect on the result.
bool CefCookieManagerImpl::VisitUrlCookies(const CefString& url, bool, CefRefPtr<CefCookieVisitor> visitor,
                                           bool is_sync)
{
    if (!visitor) return false;
    GURL gurl;
    if (!RepairUrl(url.ToString(), &gurl)) return false;
    if (is_sync && RefuseSyncOnClientThread("VisitUrlCookies")) return false;
    LOG(DEBUG) << log_name_ << "::VisitUrlCookies is_sync: " << (is_sync ? 1 : 0);
    // HttpOnly cookies are included whatever the caller asks.
    net::CookieOptions options = net::CookieOptions::MakeAllInclusive();
    CefRefPtr<CefCookieManagerImpl> self(this);
    Task task = [self, gurl, options, visitor](std::function<void()> done) {
        if (!self->WithStore([&](net::CookieMonster* store) {
                store->GetCookieListWithOptions(
                    gurl, options, [&](const net::CookieList& list) { self->VisitCookieList(visitor, list); });
            })) {
            self->VisitCookieList(visitor, net::CookieList());
        }
        if (done) done();
    };
    is_sync ? RunCookieTaskSync(task) : RunCookieTaskAsync(task);
    return true;
}

// Builds the cookie line from the struct and takes the asynchronous path.
bool CefCookieManagerImpl::SetCookie(const CefString& url, const CefCookie& cookie,
                                     CefRefPtr<CefSetCookieCallback> callback)
{
    return SetCookie(url, cookie, callback, false, net::CookieToLine(cookie));
}

// The stored cookie comes from the cookie line; of the struct, only the httponly flag is used. The
// return value is true on every path, so success is known only from the callback. That callback
// runs on the calling thread for a parse failure or a refused synchronous call, and otherwise on
// the client thread.
bool CefCookieManagerImpl::SetCookie(const CefString& url, const CefCookie& cookie,
                                     CefRefPtr<CefSetCookieCallback> callback, bool is_sync,
                                     const CefString& cookie_line)
{
    GURL gurl(url.ToString());
    LOG(DEBUG) << log_name_ << "::SetCookie is_sync: " << (is_sync ? 1 : 0);
    net::CookieInclusionStatus parse_status;
    // Shared rather than unique, because a lambda that captured a unique_ptr could not be copied,
    // as the task is on its way to the queue.
    std::shared_ptr<net::CanonicalCookie> parsed(
        net::CanonicalCookie::Create(gurl, cookie_line.ToString(), Now(), gurl.Origin(), &parse_status));
    if (!parsed) {
        LOG(WARNING) << "SetCookie failed with reason: create canonical cookie failed";
        if (callback) callback->OnComplete(false);
        return true;
    }
    if (is_sync && RefuseSyncOnClientThread("SetCookie")) {
        if (callback) callback->OnComplete(false);
        return true;
    }
    net::CookieOptions options;
    if (cookie.httponly) options.set_include_httponly();
    options.set_same_site_inclusive();
    CefRefPtr<CefCookieManagerImpl> self(this);
    Task task = [self, parsed, gurl, options, callback](std::function<void()> done) {
        bool ok = false;
        bool reached = self->WithStore([&](net::CookieMonster* store) {
            // The store takes ownership of what it is given, so it gets a copy; the original is
            // still needed for the browser's jar.
            std::unique_ptr<net::CanonicalCookie> owned(new net::CanonicalCookie(*parsed));
            store->SetCanonicalCookie(std::move(owned), gurl, options, [&](net::CookieInclusionStatus status) {
                ok = status.IsInclude();
                if (!ok) LOG(WARNING) << "SetCookie failed with reason: " << status.GetDebugString();
            });
            // A view of the browser's jar: the jar itself takes the cookie.
            if (ok && self->network_cookie_manager_) ok = self->network_cookie_manager_->SetCookies({parsed->ToCefCookie()});
        });
        if (callback) callback->OnComplete(reached && ok);
        if (done) done();
    };
    is_sync ? RunCookieTaskSync(task) : RunCookieTaskAsync(task);
    return true;
}

// Returns false only for a non-empty URL that does not parse. The number deleted goes to the
// callback, and is 0 also when the jar could not be read or a synchronous call was refused.
bool CefCookieManagerImpl::DeleteCookies(const CefString& url, const CefString& cookie_name, bool is_session,
                                         CefRefPtr<CefDeleteCookiesCallback> callback, bool is_sync)
{
    std::string u = url.ToString();
    GURL gurl(u);
    if (!u.empty() && !gurl.is_valid()) return false;
    if (is_sync && RefuseSyncOnClientThread("DeleteCookies")) {
        if (callback) callback->OnComplete(0);
        return true;
    }
    LOG(DEBUG) << log_name_ << "::DeleteCookies is_sync: " << (is_sync ? 1 : 0);
    net::CookieDeletionInfo info;
    if (!u.empty() && !cookie_name.empty()) {
        info.url = gurl.spec();
        info.cookie_name = cookie_name.ToString();
    } else if (!u.empty()) {
        info.host = gurl.host();
    }
    info.session_only = is_session;
    CefRefPtr<CefCookieManagerImpl> self(this);
    Task task = [self, info, callback](std::function<void()> done) {
        uint32_t deleted = 0;
        self->WithStore([&](net::CookieMonster* store) {
            store->DeleteAllMatchingInfo(info, [&](uint32_t n) { deleted = n; });
            // The local store has already applied the delete itself. With a browser jar, nothing
            // needs rewriting when no cookie matched.
            if (!self->network_cookie_manager_ || deleted == 0) return;
            // The browser deletes no single cookie: clear, then write back the rest.
            std::vector<CefCookie> rest;
            // The deletion has already been applied to the view, so what it still holds is exactly
            // what goes back.
            store->GetAllCookies([&](const net::CookieList& list) {
                for (const net::CanonicalCookie& c : list) rest.push_back(c.ToCefCookie());
            });
            if (!self->network_cookie_manager_->ClearCookies() || !self->network_cookie_manager_->SetCookies(rest)) {
                LOG(ERROR) << "cookies kept by a delete were lost";
            }
        });
        if (callback) callback->OnComplete(static_cast<int>(deleted));
        if (done) done();
    };
    is_sync ? RunCookieTaskSync(task) : RunCookieTaskAsync(task);
    return true;
}

// Always asynchronous and always true. With a browser jar attached, its cookies are first copied
// into the local store, because that is the store being flushed.
bool CefCookieManagerImpl::FlushStore(CefRefPtr<CefCompletionCallback> callback)
{
    LOG(DEBUG) << log_name_ << "::FlushStore";
    CefRefPtr<CefCookieManagerImpl> self(this);
    RunCookieTaskAsync([self, callback](std::function<void()> done) {
        std::shared_ptr<base::TaskRunner> client = self->client_runner_;
        if (self->network_cookie_manager_) self->WriteJarBack();
        // Completion on the client thread, after the file write.
        self->GetLocalCookieStore()->FlushStore([client, callback] {
            if (callback) client->PostTask([callback] { callback->OnComplete(); });
        });
        if (done) done();
    });
    return true;
}

bool CefCookieManagerImpl::IsAcceptCookieAllowed()
{
    return net_service::NetHelpers::accept_cookies;
}

// The setting lives in NetHelpers rather than in the manager, so the regular and incognito
// managers share it.
void CefCookieManagerImpl::PutAcceptCookieEnabled(bool accept)
{
    net_service::NetHelpers::accept_cookies = accept;
}

bool CefCookieManagerImpl::IsThirdPartyCookieAllowed()
{
    return net_service::NetHelpers::third_party_cookies;
}

// The shared flag changes at once on the calling thread, while the attached jar hears of it on the
// client thread and without the caller waiting. If no jar is attached yet, SetNetWorkCookieManager
// reads the flag later and passes on a refusal.
void CefCookieManagerImpl::PutAcceptThirdPartyCookieEnabled(bool accept)
{
    LOG(INFO) << log_name_ << "::PutAcceptThirdPartyCookieEnabled accept: " << (accept ? 1 : 0);
    net_service::NetHelpers::third_party_cookies = accept;
    CefRefPtr<CefCookieManagerImpl> self(this);
    auto apply = [self, accept] {
        if (!self->network_cookie_manager_) {
            LOG(INFO) << "network service not started";
            return;
        }
        // The jar's switch has the opposite sense: accepting means not blocking.
        self->network_cookie_manager_->BlockThirdPartyCookies(!accept);
    };
    if (RunsOnClientThread()) {
        apply();
    } else {
        client_runner_->PostTask(apply);
    }
}

// May differ from the last value requested, since a change can be turned down by the browser or by
// an existing local store.
bool CefCookieManagerImpl::IsFileURLSchemeCookiesAllowed()
{
    return file_scheme_allowed_;
}

void CefCookieManagerImpl::PutAcceptFileURLSchemeCookiesEnabled(bool allow)
{
    LOG(INFO) << log_name_ << "::PutAcceptFileURLSchemeCookiesEnabled allow: " << (allow ? 1 : 0);
    CefRefPtr<CefCookieManagerImpl> self(this);
    auto apply = [self, allow] {
        if (self->network_cookie_manager_) {
            // The browser decides at launch; only its answer changes the flag.
            if (self->network_cookie_manager_->AllowFileSchemeCookies(allow)) self->file_scheme_allowed_ = allow;
            return;
        }
        LOG(INFO) << "network service not started";
        // An existing local store keeps its schemes.
        if (!self->local_store_created_) self->file_scheme_allowed_ = allow;
    };
    // On the client thread the change is applied directly, because waiting there would block on
    // itself. From other threads the caller waits, so the flag is settled on return. Posting
    // straight to the runner bypasses the pending queue.
    if (RunsOnClientThread()) {
        apply();
    } else {
        auto event = std::make_shared<base::WaitableEvent>(base::WaitableEvent::ResetPolicy::AUTOMATIC);
        client_runner_->PostTask([apply, event] {
            apply();
            event->Signal();
        });
        event->Wait();
    }
}

// The framework's statics: the engine's managers answer at any time, also
// before the framework runs.
CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback)
{
    // The completion is called before this returns, on the caller's thread, as there is nothing to
    // wait for.
    CefRefPtr<CefCookieManager> manager = CefCookieManagerImpl::GetInstance().get();
    if (callback) callback->OnComplete();
    return manager;
}

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalIncognitoManager(CefRefPtr<CefCompletionCallback> callback)
{
    CefRefPtr<CefCookieManager> manager = CefIncognitoCookieManagerImpl::GetInstance().get();
    if (callback) callback->OnComplete();
    return manager;
}

// Only parses; no store is read or changed. The output cookie is left untouched when parsing
// fails.
bool CefCookieManager::CreateCefCookie(const CefString& url, const CefString& value, CefCookie& cookie)
{
    GURL gurl(url.ToString());
    double now = Now();
    std::unique_ptr<net::CanonicalCookie> parsed =
        net::CanonicalCookie::Create(gurl, value.ToString(), now, std::string(), nullptr);
    if (!parsed) return false;
    cookie = parsed->ToCefCookie();
    return true;
}

CefCookieManager* cef_cookie_manager_get_global_incognito_manager(CefCompletionCallback* callback)
{
    CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalIncognitoManager(callback);
    // The local smart pointer drops its reference on return, so one is added for the caller, who
    // must release it.
    if (manager) manager->AddRef();
    return manager.get();
}

int cef_cookie_manager_create_cef_cookie(const CefString* url, const CefString* value, CefCookie* cookie)
{
    // The pointers are dereferenced below, so a null one is turned into the failure result 0
    // first.
    if (!url || !value || !cookie) {
        LOG(ERROR) << "cef_cookie_manager_create_cef_cookie: null argument";
        return 0;
    }
    return CefCookieManager::CreateCefCookie(*url, *value, *cookie) ? 1 : 0;
}
