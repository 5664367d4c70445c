// The engine's process-wide cookie managers. Cookies live in a local store
// (a cookie monster over the "Cookies" file of the cache directory, values
// encrypted); all work runs on the manager's client thread, with
// synchronous forms that wait for it.
#ifndef MIVO_PEXA_PORT_CEF_BROWSER_COOKIE_MANAGER_IMPL_H
#define MIVO_PEXA_PORT_CEF_BROWSER_COOKIE_MANAGER_IMPL_H

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "base/task.h"
#include "include/cef_cookie.h"
#include "net/cookies/cookie_monster.h"
#include "services/network/cookie_manager.h"

class CefCookieManagerImpl : public CefCookieManager {
public:
    // The process-wide normal manager (made on first use).
    static CefRefPtr<CefCookieManagerImpl> GetInstance();

    using CefCookieManager::DeleteCookies;
    using CefCookieManager::SetCookie;
    using CefCookieManager::VisitAllCookies;
    using CefCookieManager::VisitUrlCookies;

    bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) override { return VisitAllCookies(visitor, false); }
    bool VisitUrlCookies(const CefString& url, bool include_http_only, CefRefPtr<CefCookieVisitor> visitor) override
    {
        return VisitUrlCookies(url, include_http_only, visitor, false);
    }
    bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback> callback) override;
    bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                       CefRefPtr<CefDeleteCookiesCallback> callback) override
    {
        return DeleteCookies(url, cookie_name, false, callback, false);
    }

    bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor, bool is_sync) override;
    bool VisitUrlCookies(const CefString& url, bool include_http_only, CefRefPtr<CefCookieVisitor> visitor,
                         bool is_sync) override;
    bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback> callback,
                   bool is_sync, const CefString& cookie_line) override;
    bool DeleteCookies(const CefString& url, const CefString& cookie_name, bool is_session,
                       CefRefPtr<CefDeleteCookiesCallback> callback, bool is_sync) override;
    bool FlushStore(CefRefPtr<CefCompletionCallback> callback) override;
    bool IsAcceptCookieAllowed() override;
    void PutAcceptCookieEnabled(bool accept) override;
    bool IsThirdPartyCookieAllowed() override;
    void PutAcceptThirdPartyCookieEnabled(bool accept) override;
    bool IsFileURLSchemeCookiesAllowed() override;
    void PutAcceptFileURLSchemeCookiesEnabled(bool allow) override;

    // Whether the caller runs on this manager's client thread, where a
    // synchronous form would wait for itself.
    bool RunsOnClientThread() const;
    const std::string& store_path() const { return store_path_; }

    // The browser's jar of the context, once its network context exists:
    // the local store is flushed, its cookies are imported into the jar,
    // and from then on every request goes there. The caller waits.
    void SetNetWorkCookieManager(std::shared_ptr<network::CookieManager> cookie_manager);
    // The browser is about to close: its jar is written back to the local
    // store and flushed to "Cookies", and the local store serves again.
    // The caller waits.
    void ReleaseNetWorkCookieManager();

protected:
    // store_path empty: memory only.
    CefCookieManagerImpl(std::string store_path, const char* log_name);
    ~CefCookieManagerImpl() override;

private:
    using Task = std::function<void(std::function<void()> done)>;
    void RunCookieTaskAsync(Task task);
    void RunCookieTaskSync(Task task);
    void RunPendingCookieTasks(Task task);
    net::CookieMonster* GetLocalCookieStore();
    bool RefuseSyncOnClientThread(const char* operation);
    void VisitCookieList(CefRefPtr<CefCookieVisitor> visitor, const net::CookieList& list);
    // The store a task works on: the local one, or (bound) a view of the
    // browser's jar; false when the jar cannot be read.
    bool WithStore(const std::function<void(net::CookieMonster*)>& work);
    // False when the jar could not be read (the local store is unchanged).
    bool WriteJarBack();

    const char* log_name_;
    std::atomic<bool> file_scheme_allowed_{false};
    bool local_store_created_ = false;
    bool network_service_starting_ = false;
    base::Thread client_thread_{"CookieMonsterClient"};
    base::Thread backend_thread_{"CookieMonsterBackend"};
    std::shared_ptr<base::TaskRunner> client_runner_;
    std::unique_ptr<net::CookieMonster> local_store_;
    std::string store_path_;
    std::deque<Task> pending_;
    std::shared_ptr<network::CookieManager> network_cookie_manager_;
    bool is_pc_device_ = false;
    // Alive while the manager is; tasks hold it weakly.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    IMPLEMENT_REFCOUNTING(CefCookieManagerImpl);
};

// The off-the-record twin: the same code over a memory-only store.
class CefIncognitoCookieManagerImpl : public CefCookieManagerImpl {
public:
    static CefRefPtr<CefIncognitoCookieManagerImpl> GetInstance();

private:
    CefIncognitoCookieManagerImpl();
};

extern "C" {
// The off-the-record manager with one reference for the caller.
CefCookieManager* cef_cookie_manager_get_global_incognito_manager(CefCompletionCallback* callback);
// CefCookieManager::CreateCefCookie for C callers: 1 on success, else 0.
int cef_cookie_manager_create_cef_cookie(const CefString* url, const CefString* value, CefCookie* cookie);
}

#endif  // MIVO_PEXA_PORT_CEF_BROWSER_COOKIE_MANAGER_IMPL_H
