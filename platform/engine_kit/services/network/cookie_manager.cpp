/*
 * Translates cookies between CEF's struct and the protocol's JSON, and reads, writes or clears a
 * context's jar through it. The three jar commands go through Call, which finds the shared
 * connection, adds the context id and waits for the reply. The third-party setting takes another
 * path, through the kit, and the file-scheme setting sends nothing.
 */
#include "services/network/cookie_manager.h"

#include "base/logging.h"
#include "src/kit_context.h"

namespace network {

CefCookie CookieFromProtocol(const nlohmann::json& c)
{
    CefCookie cookie;
    cookie.name = c.value("name", "");
    cookie.value = c.value("value", "");
    cookie.domain = c.value("domain", "");
    cookie.path = c.value("path", "/");
    cookie.secure = c.value("secure", false);
    cookie.httponly = c.value("httpOnly", false);
    bool session = c.value("session", true);
    double expires = c.value("expires", -1.0);
    // A missing "session" counts as a session cookie, so "expires" matters only beside an explicit
    // session false. With session false, 1700000000 is kept, while the fallback of -1 leaves the
    // cookie without an expiry.
    cookie.has_expires = !session && expires > 0;
    cookie.expires = cookie.has_expires ? expires : 0;
    std::string same_site = c.value("sameSite", "");
    // The match is exact and case-sensitive; any other text, or none, becomes unspecified.
    cookie.same_site = same_site == "Lax" ? CEF_COOKIE_SAME_SITE_LAX_MODE
                       : same_site == "Strict" ? CEF_COOKIE_SAME_SITE_STRICT_MODE
                       : same_site == "None" ? CEF_COOKIE_SAME_SITE_NO_RESTRICTION
                                             : CEF_COOKIE_SAME_SITE_UNSPECIFIED;
    return cookie;
}

nlohmann::json CookieToProtocol(const CefCookie& c)
{
    nlohmann::json p = {{"name", c.name.ToString()},
                        {"value", c.value.ToString()},
                        {"domain", c.domain.ToString()},
                        {"path", c.path.empty() ? "/" : c.path.ToString()},
                        {"secure", c.secure != 0},
                        {"httpOnly", c.httponly != 0}};
    // Expiry and sameSite are left out when unset, so a session cookie or an unspecified mode is
    // sent as such and not as a made-up value.
    if (c.has_expires) p["expires"] = c.expires;
    if (c.same_site == CEF_COOKIE_SAME_SITE_LAX_MODE) p["sameSite"] = "Lax";
    if (c.same_site == CEF_COOKIE_SAME_SITE_STRICT_MODE) p["sameSite"] = "Strict";
    if (c.same_site == CEF_COOKIE_SAME_SITE_NO_RESTRICTION) p["sameSite"] = "None";
    return p;
}

bool CookieManager::Call(const std::string& method, nlohmann::json params, nlohmann::json* result)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    // Holding the shared pointer keeps the connection object alive through the blocking call, even
    // if the context lets go of it meanwhile.
    std::shared_ptr<devtools::Connection> connection = c ? c->SharedConnection() : nullptr;
    if (!connection || !connection->alive()) {
        LOG(WARNING) << method << " failed: no browser";
        return false;
    }
    // With an empty id the key is omitted, which selects the default context.
    if (!context_id_.empty()) params["browserContextId"] = context_id_;
    devtools::Reply r = connection->Call(method, std::move(params));
    if (!r.ok) {
        LOG(WARNING) << method << " failed: " << r.error;
        return false;
    }
    if (result) *result = r.result;
    return true;
}

bool CookieManager::GetAllCookies(std::vector<CefCookie>* cookies)
{
    nlohmann::json result;
    // On failure the caller's vector is left as it was; it is cleared only once a reply has
    // arrived.
    if (!Call("Storage.getCookies", nlohmann::json::object(), &result)) return false;
    cookies->clear();
    if (result.contains("cookies") && result["cookies"].is_array()) {
        for (const nlohmann::json& c : result["cookies"]) {
            // Entries that are not objects are skipped, and the call still succeeds.
            if (c.is_object()) cookies->push_back(CookieFromProtocol(c));
        }
    }
    return true;
}

bool CookieManager::SetCookies(const std::vector<CefCookie>& cookies)
{
    // Nothing to set counts as success, even when no browser is running.
    if (cookies.empty()) return true;
    nlohmann::json list = nlohmann::json::array();
    for (const CefCookie& c : cookies) list.push_back(CookieToProtocol(c));
    return Call("Storage.setCookies", {{"cookies", list}}, nullptr);
}

bool CookieManager::ClearCookies()
{
    return Call("Storage.clearCookies", nlohmann::json::object(), nullptr);
}

bool CookieManager::BlockThirdPartyCookies(bool block)
{
    // The browser keeps the control per page, not per context: the kit sends
    // it to the context's pages, those open and those to come.
    cef_kit::SetThirdPartyCookiesBlocked(context_id_, block);
    return true;
}

bool CookieManager::AllowFileSchemeCookies(bool allow)
{
    // True only for a request to disallow, which matches the launch state; asking to allow returns
    // false.
    return !allow;
}

}  // namespace network
