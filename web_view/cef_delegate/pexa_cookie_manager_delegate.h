// What the host cookie manager does: the framework cookie managers reached
// lazily, URLs repaired, cookie lines checked, answers mapped to codes.
#ifndef MIVO_PEXA_COOKIE_MANAGER_DELEGATE_H
#define MIVO_PEXA_COOKIE_MANAGER_DELEGATE_H

#include <memory>
#include <string>

#include "include/cef_cookie.h"
#include "pexa_cookie_manager.h"

namespace MIVO {
namespace Pexa {

class PexaCookieManagerDelegate {
public:
    PexaCookieManagerDelegate() = default;

    bool IsAcceptCookieAllowed();
    void PutAcceptCookieEnabled(bool accept);
    bool IsThirdPartyCookieAllowed();
    void PutAcceptThirdPartyCookieEnabled(bool accept);
    bool IsFileURLSchemeCookiesAllowed();
    void PutAcceptFileURLSchemeCookiesEnabled(bool allow);
    void GetCookie(const std::string& url, std::shared_ptr<PexaValueCallback<std::string>> callback);
    std::string GetCookie(const std::string& url, bool& is_valid, bool incognito_mode);
    void SetCookie(const std::string& url, const std::string& value, std::shared_ptr<PexaValueCallback<bool>> callback);
    int SetCookie(const std::string& url, const std::string& value, bool incognito_mode);
    void HasCookies(std::shared_ptr<PexaValueCallback<bool>> callback);
    bool HasCookies(bool incognito_mode);
    void Store(std::shared_ptr<PexaValueCallback<bool>> callback);
    bool Store();
    void DeleteSessionCookies(std::shared_ptr<PexaValueCallback<bool>> callback);
    void DeleteCookieEntirely(std::shared_ptr<PexaValueCallback<bool>> callback, bool incognito_mode);
    void SetCookieWithResultCode(const std::string& url, const std::string& value,
                                 std::shared_ptr<PexaValueCallback<int32_t>> callback);

    // The parse of url, or its https form when url is a bare host name; false
    // when neither is a valid URL.
    static bool FixInvalidGurl(const std::string& url, std::string* spec);

private:
    CefRefPtr<CefCookieManager> GetCookieManager(bool incognito_mode);

    CefRefPtr<CefCookieManager> cookie_manager_;
    const int32_t flush_wait_ms_ = 500;
    CefRefPtr<CefCookieManager> incognito_cookie_manager_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_COOKIE_MANAGER_DELEGATE_H
