// GetCookieManager's object: the host's calls forwarded to the delegate.
#ifndef MIVO_PEXA_COOKIE_MANAGER_IMPL_H
#define MIVO_PEXA_COOKIE_MANAGER_IMPL_H

#include <memory>

#include "cef_delegate/pexa_cookie_manager_delegate.h"
#include "pexa_cookie_manager.h"

namespace MIVO {
namespace Pexa {

// Holds no cookie state of its own: settings and cookies are reached through delegate_, so a new
// method of the interface needs a matching one there. Several operations exist twice, once with a
// callback and once returning the result directly; the argument list picks the overload.
class PexaCookieManagerImpl : public PexaCookieManager {
public:
    // Besides making the delegate it initialises ICU, so building an object has an effect on the
    // whole process.
    PexaCookieManagerImpl();
    bool IsAcceptCookieAllowed() const override;
    void PutAcceptCookieEnabled(bool accept) override;
    bool IsThirdPartyCookieAllowed() const override;
    void PutAcceptThirdPartyCookieEnabled(bool accept) override;
    bool IsFileURLSchemeCookiesAllowed() const override;
    void PutAcceptFileURLSchemeCookiesEnabled(bool allow) override;
    void GetCookie(const std::string& url, std::shared_ptr<PexaValueCallback<std::string>> callback) override;
    std::string GetCookie(const std::string& url, bool& is_valid, bool incognito_mode) override;
    void SetCookie(const std::string& url, const std::string& value,
                   std::shared_ptr<PexaValueCallback<bool>> callback) override;
    // Returns the delegate's result code, or -1 when there is no delegate.
    int SetCookie(const std::string& url, const std::string& value, bool incognito_mode) override;
    void HasCookies(std::shared_ptr<PexaValueCallback<bool>> callback) override;
    bool HasCookies(bool incognito_mode) override;
    void Store(std::shared_ptr<PexaValueCallback<bool>> callback) override;
    bool Store() override;
    void DeleteSessionCookies(std::shared_ptr<PexaValueCallback<bool>> callback) override;
    void DeleteCookieEntirely(std::shared_ptr<PexaValueCallback<bool>> callback, bool incognito_mode) override;
    void SetCookieWithResultCode(const std::string& url, const std::string& value,
                                 std::shared_ptr<PexaValueCallback<int32_t>> callback) override;

private:
    // Created in the constructor and not replaced by this class; the methods still test it before
    // use.
    std::shared_ptr<PexaCookieManagerDelegate> delegate_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_COOKIE_MANAGER_IMPL_H
