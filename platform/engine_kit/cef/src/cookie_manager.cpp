// Cookies of a request context through the Storage domain of its browser
// context. Deleting is done as read, clear, write back the rest: the
// browser session has no command that deletes one cookie by name.
#include <cmath>
#include <ctime>

#include "base/logging.h"
#include "net/cookie_line.h"
#include "services/network/cookie_manager.h"
#include "src/kit_context.h"
#include "src/request_context.h"

using devtools::Json;
using devtools::Reply;

namespace cef_kit {
namespace {

using network::CookieFromProtocol;
using network::CookieToProtocol;

// Each operation becomes one or more Storage commands sent through Command, and its result arrives
// later on the UI thread. A true return therefore means that the work was accepted, not that it
// succeeded. No cookie is cached here: every read and every delete asks the browser again.
class CookieManagerImpl : public CefCookieManager {
public:
    explicit CookieManagerImpl(CefRefPtr<RequestContextImpl> context) : context_(context) {}

    bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) override
    {
        if (!visitor) return false;
        // The lambda's own reference keeps the visitor alive until the reply comes. After an empty
        // or failed read the visitor is not called at all.
        return GetAll([visitor](std::vector<CefCookie> cookies) { Visit(visitor, cookies); });
    }

    bool VisitUrlCookies(const CefString& url, bool include_http_only, CefRefPtr<CefCookieVisitor> visitor) override
    {
        std::string host, path;
        bool secure;
        // A URL that cannot be split is refused here, before anything is sent, so the visitor gets
        // no call.
        if (!visitor || !net::HostAndPathOf(url.ToString(), &host, &path, &secure)) return false;
        return GetAll([=](std::vector<CefCookie> cookies) {
            std::vector<CefCookie> matching;
            for (const CefCookie& c : cookies) {
                if ((include_http_only || !c.httponly) && net::CookieMatches(c, host, path, secure)) matching.push_back(c);
            }
            // Index and total passed to the visitor count the matching cookies: with 10 cookies
            // and 3 matches it sees 0 to 2 of 3.
            Visit(visitor, matching);
        });
    }

    bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback> callback) override
    {
        std::string host, path;
        bool secure;
        if (cookie.name.empty() || !net::HostAndPathOf(url.ToString(), &host, &path, &secure)) return false;
        CefCookie c = cookie;
        // The protocol command carries no URL, so what the URL would imply is filled in here. The
        // path defaults to the root, not to the URL's path: a cookie set for /shop/cart without a
        // path is stored with "/".
        if (c.domain.empty()) c.domain = host;
        if (c.path.empty()) c.path = "/";
        return Command("Storage.setCookies", {{"cookies", Json::array({CookieToProtocol(c)})}}, [callback](Reply r) {
            if (!r.ok) LOG(WARNING) << "cookie not set: " << r.error;
            if (callback) callback->OnComplete(r.ok);
        });
    }

    bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                       CefRefPtr<CefDeleteCookiesCallback> callback) override
    {
        std::string host, path, u = url.ToString(), name = cookie_name.ToString();
        bool secure = true;
        // An empty URL is valid and selects the whole store; host and path then stay empty and are
        // not looked at.
        if (!u.empty() && !net::HostAndPathOf(u, &host, &path, &secure)) return false;
        CefRefPtr<CookieManagerImpl> self(this);
        return GetAll([self, u, name, host, path, secure, callback](std::vector<CefCookie> cookies) {
            Json keep = Json::array();
            int deleted = 0;
            for (const CefCookie& c : cookies) {
                // With an empty URL the name is ignored as well. With a URL, an empty name hits
                // each cookie that URL matches, and a given name must be equal, case included.
                bool hit = u.empty() || (net::CookieMatches(c, host, path, secure) &&
                                         (name.empty() || c.name.ToString() == name));
                if (hit) {
                    ++deleted;
                } else {
                    keep.push_back(CookieToProtocol(c));
                }
            }
            // This also covers a failed read, which arrives as an empty list: the store must not
            // be cleared when it is not known what to write back.
            if (deleted == 0) {
                if (callback) callback->OnComplete(0);
                return;
            }
            // The write-back waits for the reply to the clear, because a clear that ran after it
            // would wipe the kept cookies too. With 5 cookies and 2 hits, 3 are written back and
            // the callback gets 2.
            self->Command("Storage.clearCookies", Json::object(), [self, keep, deleted, callback](Reply r) {
                if (!r.ok || keep.empty()) {
                    if (callback) callback->OnComplete(r.ok ? deleted : 0);
                    return;
                }
                self->Command("Storage.setCookies", {{"cookies", keep}}, [deleted, callback](Reply r2) {
                    if (!r2.ok) LOG(ERROR) << "cookies kept by a delete were lost: " << r2.error;
                    if (callback) callback->OnComplete(deleted);
                });
            });
        });
    }

    bool FlushStore(CefRefPtr<CefCompletionCallback> callback) override
    {
        // The browser writes its cookie store itself; completing on the UI
        // thread keeps the callback's order with the other operations.
        Context* c = Context::Get();
        if (!c) return false;
        if (callback) c->PostUi([callback] { callback->OnComplete(); });
        return true;
    }

private:
    static void Visit(CefRefPtr<CefCookieVisitor> visitor, const std::vector<CefCookie>& cookies)
    {
        int total = static_cast<int>(cookies.size());
        for (int i = 0; i < total; ++i) {
            bool remove = false;
            if (!visitor->Visit(cookies[static_cast<size_t>(i)], i, total, remove)) break;
        }
    }

    // Hands done an empty list both for an empty store and for a failed read; the two differ only
    // in the log.
    bool GetAll(std::function<void(std::vector<CefCookie>)> done)
    {
        return Command("Storage.getCookies", Json::object(), [done](Reply r) {
            std::vector<CefCookie> cookies;
            if (r.ok && r.result.contains("cookies") && r.result["cookies"].is_array()) {
                for (const Json& c : r.result["cookies"]) {
                    if (c.is_object()) cookies.push_back(CookieFromProtocol(c));
                }
            } else if (!r.ok) {
                LOG(WARNING) << "cookies not read: " << r.error;
            }
            done(std::move(cookies));
        });
    }

    // Sends on the browser session with this context's id; the reply is
    // handled on the UI thread.
    bool Command(const std::string& method, Json params, std::function<void(Reply)> on_ui)
    {
        // False is returned only when there is no kit context now. Later failures reach on_ui as a
        // reply with an error text.
        Context* c = Context::Get();
        if (!c) return false;
        CefRefPtr<CookieManagerImpl> self(this);
        // The reference keeps this manager, and with it context_, alive until the task has run.
        // The lambda is mutable because it adds the context id to its own copy of params.
        auto run = [self, method, params, on_ui]() mutable {
            Context* ctx = Context::Get();
            devtools::Connection* connection = ctx ? ctx->EnsureConnection(1.0, 0, 0) : nullptr;
            if (!connection) {
                Reply r;
                r.error = "no browser";
                on_ui(r);
                return;
            }
            std::string id = self->context_->BrowserContextId();
            // Without an id the parameter is left out, which addresses the browser's default
            // context.
            if (!id.empty()) params["browserContextId"] = id;
            connection->Send(method, params, "", [on_ui](Reply r) {
                // The shared pointer keeps the posted task copyable without copying the reply's
                // JSON. The reply is moved out when the task runs, so it can run only once. If the
                // context has gone by then, on_ui is not called.
                auto shared = std::make_shared<Reply>(std::move(r));
                Context* ui = Context::Get();
                if (ui) ui->PostUi([on_ui, shared] { on_ui(std::move(*shared)); });
            });
        };
        RunOnUi(run);
        return true;
    }

    CefRefPtr<RequestContextImpl> context_;
    IMPLEMENT_REFCOUNTING(CookieManagerImpl);
};

}  // namespace

CefRefPtr<CefCookieManager> RequestContextImpl::GetCookieManager(CefRefPtr<CefCompletionCallback> callback)
{
    // Each call makes a new manager, which is fine because its one field is the reference to this
    // context.
    CefRefPtr<CefCookieManager> manager = new CookieManagerImpl(this);
    Context* c = Context::Get();
    if (callback && c) c->PostUi([callback] { callback->OnComplete(); });
    return manager;
}

}  // namespace cef_kit

// CefCookieManager::GetGlobalManager and the engine's statics are the
// engine's: its process-wide manager keeps cookies before any browser runs.
