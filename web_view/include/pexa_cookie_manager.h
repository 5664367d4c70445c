// The process-wide cookie manager a host reaches through GetCookieManager,
// before and after the engine starts. Result codes: 0 (1 for
// SetCookieWithResultCode) success, -1 no cookie manager or the store
// refused the cookie, 17100002 invalid URL, 17100005 invalid cookie value.
#ifndef MIVO_PEXA_COOKIE_MANAGER_H
#define MIVO_PEXA_COOKIE_MANAGER_H

#include <cstdint>
#include <memory>
#include <string>

#include "pexa_value_callback.h"

namespace MIVO {
namespace Pexa {

class PexaCookieManager {
public:
    virtual ~PexaCookieManager() = default;
    virtual bool IsAcceptCookieAllowed() const = 0;
    virtual void PutAcceptCookieEnabled(bool accept) = 0;
    virtual bool IsThirdPartyCookieAllowed() const = 0;
    virtual void PutAcceptThirdPartyCookieEnabled(bool accept) = 0;
    virtual bool IsFileURLSchemeCookiesAllowed() const = 0;
    virtual void PutAcceptFileURLSchemeCookiesEnabled(bool allow) = 0;
    virtual void GetCookie(const std::string& url, std::shared_ptr<PexaValueCallback<std::string>> callback) = 0;
    virtual std::string GetCookie(const std::string& url, bool& is_valid, bool incognito_mode) = 0;
    virtual void SetCookie(const std::string& url, const std::string& value,
                           std::shared_ptr<PexaValueCallback<bool>> callback) = 0;
    virtual int SetCookie(const std::string& url, const std::string& value, bool incognito_mode) = 0;
    virtual void HasCookies(std::shared_ptr<PexaValueCallback<bool>> callback) = 0;
    virtual bool HasCookies(bool incognito_mode) = 0;
    virtual void Store(std::shared_ptr<PexaValueCallback<bool>> callback) = 0;
    virtual bool Store() = 0;
    virtual void DeleteSessionCookies(std::shared_ptr<PexaValueCallback<bool>> callback) = 0;
    virtual void DeleteCookieEntirely(std::shared_ptr<PexaValueCallback<bool>> callback, bool incognito_mode) = 0;
    virtual void SetCookieWithResultCode(const std::string& url, const std::string& value,
                                         std::shared_ptr<PexaValueCallback<int32_t>> callback) = 0;
};

}  // namespace Pexa
}  // namespace MIVO

extern "C" {
MIVO::Pexa::PexaCookieManager* GetCookieManager();
}

#endif  // MIVO_PEXA_COOKIE_MANAGER_H
