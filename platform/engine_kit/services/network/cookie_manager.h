// The browser's cookie jar of one browser context, by synchronous protocol
// commands (Storage.getCookies / setCookies / clearCookies). Any thread but
// the kit's IO thread; every call fails ("no browser") when none runs or the
// browser dies while it waits.
#ifndef ENGINE_KIT_SERVICES_NETWORK_COOKIE_MANAGER_H
#define ENGINE_KIT_SERVICES_NETWORK_COOKIE_MANAGER_H

#include <string>
#include <vector>

#include "include/cef_cookie.h"
#include "nlohmann/json.hpp"

namespace network {

CefCookie CookieFromProtocol(const nlohmann::json& cookie);
nlohmann::json CookieToProtocol(const CefCookie& cookie);

class CookieManager {
public:
    // browser_context_id "": the browser's default context.
    explicit CookieManager(std::string browser_context_id) : context_id_(std::move(browser_context_id)) {}

    bool GetAllCookies(std::vector<CefCookie>* cookies);
    bool SetCookies(const std::vector<CefCookie>& cookies);
    bool ClearCookies();
    // Third-party cookies refused or allowed in the context's pages (the
    // protocol's per-page cookie controls, sent by the kit). Always true.
    bool BlockThirdPartyCookies(bool block);
    // File-scheme cookies are fixed at launch; the kit launches without them.
    bool AllowFileSchemeCookies(bool allow);

private:
    bool Call(const std::string& method, nlohmann::json params, nlohmann::json* result);
    std::string context_id_;
};

}  // namespace network

#endif
