/*
 * Hands out one process-wide cookie manager and passes the host's cookie calls on to a delegate.
 * GetCookieManager builds the object on its first call, and the constructor makes the delegate and
 * prepares ICU before a cookie call can arrive. After that each method only checks the delegate
 * and forwards its arguments unchanged, so the cookie rules themselves live in the delegate.
 * Callback overloads and direct-result overloads sit side by side and share that one delegate.
 */
#include "pexa_cookie_manager_impl.h"

#include "pexa_engine.h"
#include "pexa_log.h"

namespace MIVO {
namespace Pexa {

PexaCookieManagerImpl::PexaCookieManagerImpl() : delegate_(std::make_shared<PexaCookieManagerDelegate>())
{
    // The command line and ICU are ready for the cookie code even before
    // the engine starts.
    InitializeICUStatic(PexaInitArgs());
}

// Getters that return bool answer false when there is no delegate, so false can mean either "not
// allowed" or "nobody to ask".
bool PexaCookieManagerImpl::IsAcceptCookieAllowed() const { return delegate_ && delegate_->IsAcceptCookieAllowed(); }

void PexaCookieManagerImpl::PutAcceptCookieEnabled(bool accept)
{
    if (delegate_) delegate_->PutAcceptCookieEnabled(accept);
}

bool PexaCookieManagerImpl::IsThirdPartyCookieAllowed() const
{
    return delegate_ && delegate_->IsThirdPartyCookieAllowed();
}

void PexaCookieManagerImpl::PutAcceptThirdPartyCookieEnabled(bool accept)
{
    if (delegate_) delegate_->PutAcceptThirdPartyCookieEnabled(accept);
}

bool PexaCookieManagerImpl::IsFileURLSchemeCookiesAllowed() const
{
    return delegate_ && delegate_->IsFileURLSchemeCookiesAllowed();
}

void PexaCookieManagerImpl::PutAcceptFileURLSchemeCookiesEnabled(bool allow)
{
    if (delegate_) delegate_->PutAcceptFileURLSchemeCookiesEnabled(allow);
}

void PexaCookieManagerImpl::GetCookie(const std::string& url, std::shared_ptr<PexaValueCallback<std::string>> callback)
{
    if (delegate_) delegate_->GetCookie(url, callback);
}

std::string PexaCookieManagerImpl::GetCookie(const std::string& url, bool& is_valid, bool incognito_mode)
{
    // Without a delegate the result is an empty string and is_valid keeps the value the caller
    // gave it.
    return delegate_ ? delegate_->GetCookie(url, is_valid, incognito_mode) : std::string();
}

void PexaCookieManagerImpl::SetCookie(const std::string& url, const std::string& value,
                                      std::shared_ptr<PexaValueCallback<bool>> callback)
{
    if (delegate_) delegate_->SetCookie(url, value, callback);
}

int PexaCookieManagerImpl::SetCookie(const std::string& url, const std::string& value, bool incognito_mode)
{
    // -1 is this layer's own answer for a missing delegate; other results come from the delegate
    // unchanged.
    return delegate_ ? delegate_->SetCookie(url, value, incognito_mode) : -1;
}

void PexaCookieManagerImpl::HasCookies(std::shared_ptr<PexaValueCallback<bool>> callback)
{
    if (delegate_) delegate_->HasCookies(callback);
}

bool PexaCookieManagerImpl::HasCookies(bool incognito_mode)
{
    return delegate_ && delegate_->HasCookies(incognito_mode);
}

void PexaCookieManagerImpl::Store(std::shared_ptr<PexaValueCallback<bool>> callback)
{
    if (delegate_) delegate_->Store(callback);
}

bool PexaCookieManagerImpl::Store() { return delegate_ && delegate_->Store(); }

void PexaCookieManagerImpl::DeleteSessionCookies(std::shared_ptr<PexaValueCallback<bool>> callback)
{
    if (delegate_) delegate_->DeleteSessionCookies(callback);
}

void PexaCookieManagerImpl::DeleteCookieEntirely(std::shared_ptr<PexaValueCallback<bool>> callback, bool incognito_mode)
{
    if (delegate_) delegate_->DeleteCookieEntirely(callback, incognito_mode);
}

void PexaCookieManagerImpl::SetCookieWithResultCode(const std::string& url, const std::string& value,
                                                    std::shared_ptr<PexaValueCallback<int32_t>> callback)
{
    if (delegate_) delegate_->SetCookieWithResultCode(url, value, callback);
}

}  // namespace Pexa
}  // namespace MIVO

MIVO::Pexa::PexaCookieManager* GetCookieManager()
{
    WVLOG_I("GetCookieManager");
    // A function-local static is built once, on the first call, even if several threads race to
    // it. The ICU set-up in the constructor therefore runs at first use and not at program load.
    static MIVO::Pexa::PexaCookieManagerImpl manager;
    // The static keeps ownership, so callers must not delete the pointer.
    return &manager;
}
