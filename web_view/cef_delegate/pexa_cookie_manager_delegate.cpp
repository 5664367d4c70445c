#include "cef_delegate/pexa_cookie_manager_delegate.h"

#include "base/logging.h"
#include "base/synchronization.h"
#include "url/gurl.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr int32_t kInvalidUrl = 17100002;
constexpr int32_t kInvalidCookieValue = 17100005;

class GetCookieVisitor : public CefCookieVisitor {
public:
    explicit GetCookieVisitor(std::shared_ptr<PexaValueCallback<std::string>> callback) : callback_(callback) {}
    bool Visit(const CefCookie&, int, int total, bool& delete_cookie) override
    {
        delete_cookie = false;
        if (total == 0 && callback_) callback_->OnReceiveValue(std::string());
        return true;
    }
    void SetCookieLine(const CefString& line) override
    {
        line_ = line.ToString();
        if (callback_) callback_->OnReceiveValue(line_);
    }
    const std::string& line() const { return line_; }

private:
    std::string line_;
    std::shared_ptr<PexaValueCallback<std::string>> callback_;
    IMPLEMENT_REFCOUNTING(GetCookieVisitor);
};

class HasCookiesVisitor : public CefCookieVisitor {
public:
    explicit HasCookiesVisitor(std::shared_ptr<PexaValueCallback<bool>> callback) : callback_(callback) {}
    bool Visit(const CefCookie&, int, int total, bool& delete_cookie) override
    {
        delete_cookie = false;
        total_ = total;
        if (total == 0 && callback_) callback_->OnReceiveValue(false);
        return true;
    }
    void SetCookieLine(const CefString&) override
    {
        if (callback_) callback_->OnReceiveValue(true);
    }
    int total() const { return total_; }

private:
    int total_ = 0;
    std::shared_ptr<PexaValueCallback<bool>> callback_;
    IMPLEMENT_REFCOUNTING(HasCookiesVisitor);
};

class SetCookieResultCallback : public CefSetCookieCallback {
public:
    explicit SetCookieResultCallback(std::shared_ptr<PexaValueCallback<bool>> callback) : callback_(callback) {}
    void OnComplete(bool success) override
    {
        result_ = success;
        if (callback_) callback_->OnReceiveValue(success);
    }
    bool result() const { return result_; }

private:
    bool result_ = false;
    std::shared_ptr<PexaValueCallback<bool>> callback_;
    IMPLEMENT_REFCOUNTING(SetCookieResultCallback);
};

class SetCookieCodeCallback : public CefSetCookieCallback {
public:
    explicit SetCookieCodeCallback(std::shared_ptr<PexaValueCallback<int32_t>> callback) : callback_(callback) {}
    void OnComplete(bool success) override
    {
        result_ = success;
        if (callback_) callback_->OnReceiveValue(success ? 1 : kInvalidCookieValue);
    }
    void Answer(int32_t code)
    {
        if (callback_) callback_->OnReceiveValue(code);
    }

private:
    bool result_ = false;
    std::shared_ptr<PexaValueCallback<int32_t>> callback_;
    IMPLEMENT_REFCOUNTING(SetCookieCodeCallback);
};

class StoreCompletionCallback : public CefCompletionCallback {
public:
    StoreCompletionCallback(std::shared_ptr<base::WaitableEvent> event, std::shared_ptr<PexaValueCallback<bool>> callback)
        : event_(event), callback_(callback)
    {
    }
    void OnComplete() override
    {
        if (event_) event_->Signal();
        if (callback_) callback_->OnReceiveValue(true);
    }

private:
    std::shared_ptr<base::WaitableEvent> event_;
    std::shared_ptr<PexaValueCallback<bool>> callback_;
    IMPLEMENT_REFCOUNTING(StoreCompletionCallback);
};

class DeleteCookiesResultCallback : public CefDeleteCookiesCallback {
public:
    explicit DeleteCookiesResultCallback(std::shared_ptr<PexaValueCallback<bool>> callback) : callback_(callback) {}
    void OnComplete(int num_deleted) override
    {
        deleted_ = num_deleted;
        if (callback_) callback_->OnReceiveValue(num_deleted > 0);
    }

private:
    int deleted_ = 0;
    std::shared_ptr<PexaValueCallback<bool>> callback_;
    IMPLEMENT_REFCOUNTING(DeleteCookiesResultCallback);
};

template <typename T>
void Answer(const std::shared_ptr<PexaValueCallback<T>>& callback, T value)
{
    if (callback) callback->OnReceiveValue(value);
}

}  // namespace

bool PexaCookieManagerDelegate::FixInvalidGurl(const std::string& url, std::string* spec)
{
    GURL gurl(url);
    if (!gurl.is_valid()) {
        GURL https("https://" + url);
        if (!https.is_valid() || https.host() != url) return false;
        gurl = https;
    }
    *spec = gurl.spec();
    return true;
}

CefRefPtr<CefCookieManager> PexaCookieManagerDelegate::GetCookieManager(bool incognito_mode)
{
    CefRefPtr<CefCookieManager>& slot = incognito_mode ? incognito_cookie_manager_ : cookie_manager_;
    if (!slot) {
        slot = incognito_mode ? CefCookieManager::GetGlobalIncognitoManager(nullptr)
                              : CefCookieManager::GetGlobalManager(nullptr);
    }
    return slot;
}

bool PexaCookieManagerDelegate::IsAcceptCookieAllowed()
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(false);
    if (!manager) {
        LOG(ERROR) << "GetGlobalCookieManager failed";
        return false;
    }
    return manager->IsAcceptCookieAllowed();
}

void PexaCookieManagerDelegate::PutAcceptCookieEnabled(bool accept)
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(false);
    if (!manager) {
        LOG(ERROR) << "GetGlobalCookieManager failed";
        return;
    }
    manager->PutAcceptCookieEnabled(accept);
}

bool PexaCookieManagerDelegate::IsThirdPartyCookieAllowed()
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(false);
    if (!manager) {
        LOG(ERROR) << "GetGlobalCookieManager failed";
        return false;
    }
    return manager->IsThirdPartyCookieAllowed();
}

void PexaCookieManagerDelegate::PutAcceptThirdPartyCookieEnabled(bool accept)
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(false);
    if (!manager) {
        LOG(ERROR) << "GetGlobalCookieManager failed";
        return;
    }
    manager->PutAcceptThirdPartyCookieEnabled(accept);
}

bool PexaCookieManagerDelegate::IsFileURLSchemeCookiesAllowed()
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(false);
    if (!manager) {
        LOG(ERROR) << "GetGlobalCookieManager failed";
        return false;
    }
    return manager->IsFileURLSchemeCookiesAllowed();
}

void PexaCookieManagerDelegate::PutAcceptFileURLSchemeCookiesEnabled(bool allow)
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(false);
    if (!manager) {
        LOG(ERROR) << "GetGlobalCookieManager failed";
        return;
    }
    manager->PutAcceptFileURLSchemeCookiesEnabled(allow);
}

void PexaCookieManagerDelegate::GetCookie(const std::string& url, std::shared_ptr<PexaValueCallback<std::string>> callback)
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(false);
    if (!manager) {
        LOG(ERROR) << "GetGlobalCookieManager failed";
        Answer<std::string>(callback, std::to_string(kInvalidUrl));
        return;
    }
    CefRefPtr<GetCookieVisitor> visitor = new GetCookieVisitor(callback);
    if (!manager->VisitUrlCookies(url, false, visitor, false)) {
        LOG(ERROR) << "VisitUrlCookies failed";
        Answer<std::string>(callback, std::to_string(kInvalidUrl));
    }
}

std::string PexaCookieManagerDelegate::GetCookie(const std::string& url, bool& is_valid, bool incognito_mode)
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(incognito_mode);
    if (!manager) {
        LOG(ERROR) << "GetGlobalCookieManager failed";
        return std::string();
    }
    is_valid = true;
    CefRefPtr<GetCookieVisitor> visitor = new GetCookieVisitor(nullptr);
    if (!manager->VisitUrlCookies(url, false, visitor, true)) {
        LOG(ERROR) << "VisitUrlCookies failed";
        is_valid = false;
        return std::string();
    }
    return visitor->line();
}

void PexaCookieManagerDelegate::SetCookie(const std::string& url, const std::string& value,
                                          std::shared_ptr<PexaValueCallback<bool>> callback)
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(false);
    if (!manager) {
        LOG(ERROR) << "GetGlobalCookieManager failed";
        Answer(callback, false);
        return;
    }
    std::string spec;
    if (!FixInvalidGurl(url, &spec)) {
        Answer(callback, false);
        return;
    }
    CefCookie cookie;
    if (!CefCookieManager::CreateCefCookie(spec, value, cookie)) {
        LOG(ERROR) << "CreateCefCookie failed";
        Answer(callback, false);
        return;
    }
    CefRefPtr<SetCookieResultCallback> done = new SetCookieResultCallback(callback);
    if (!manager->SetCookie(spec, cookie, done, false, value)) {
        LOG(ERROR) << "SetCookie error";
        Answer(callback, false);
    }
}

int PexaCookieManagerDelegate::SetCookie(const std::string& url, const std::string& value, bool incognito_mode)
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(incognito_mode);
    if (!manager) {
        LOG(ERROR) << "GetGlobalCookieManager failed";
        return -1;
    }
    std::string spec;
    if (!FixInvalidGurl(url, &spec)) return kInvalidUrl;
    CefCookie cookie;
    if (!CefCookieManager::CreateCefCookie(spec, value, cookie)) {
        LOG(ERROR) << "CreateCefCookie failed";
        return kInvalidCookieValue;
    }
    CefRefPtr<SetCookieResultCallback> done = new SetCookieResultCallback(nullptr);
    if (!manager->SetCookie(spec, cookie, done, true, value)) {
        LOG(ERROR) << "SetCookie error";
        return kInvalidUrl;
    }
    return static_cast<int>(done->result()) - 1;
}

void PexaCookieManagerDelegate::HasCookies(std::shared_ptr<PexaValueCallback<bool>> callback)
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(false);
    if (!manager) {
        Answer(callback, false);
        return;
    }
    CefRefPtr<HasCookiesVisitor> visitor = new HasCookiesVisitor(callback);
    if (!manager->VisitAllCookies(visitor, false)) {
        LOG(INFO) << "VisitAllCookies failed";
        Answer(callback, false);
    }
}

bool PexaCookieManagerDelegate::HasCookies(bool incognito_mode)
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(incognito_mode);
    if (!manager) {
        LOG(ERROR) << "GetGlobalCookieManager failed";
        return false;
    }
    CefRefPtr<HasCookiesVisitor> visitor = new HasCookiesVisitor(nullptr);
    manager->VisitAllCookies(visitor, true);
    return visitor->total() != 0;
}

void PexaCookieManagerDelegate::Store(std::shared_ptr<PexaValueCallback<bool>> callback)
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(false);
    if (!manager) {
        Answer(callback, false);
        return;
    }
    CefRefPtr<StoreCompletionCallback> done = new StoreCompletionCallback(nullptr, callback);
    if (!manager->FlushStore(done)) {
        LOG(ERROR) << "Store Failed";
        Answer(callback, false);
    }
}

bool PexaCookieManagerDelegate::Store()
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(false);
    if (!manager) return false;
    auto event = std::make_shared<base::WaitableEvent>(base::WaitableEvent::ResetPolicy::AUTOMATIC);
    CefRefPtr<StoreCompletionCallback> done = new StoreCompletionCallback(event, nullptr);
    if (!manager->FlushStore(done)) {
        LOG(ERROR) << "Store Failed";
        return false;
    }
    // True whether or not the flush ended in time.
    event->TimedWait(base::TimeDelta::FromMilliseconds(flush_wait_ms_));
    return true;
}

void PexaCookieManagerDelegate::DeleteSessionCookies(std::shared_ptr<PexaValueCallback<bool>> callback)
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(false);
    if (!manager) {
        Answer(callback, false);
        return;
    }
    CefRefPtr<DeleteCookiesResultCallback> done = new DeleteCookiesResultCallback(callback);
    if (!manager->DeleteCookies(CefString(), CefString(), true, done, true)) {
        LOG(ERROR) << "DeleteSessionCookies Failed";
        Answer(callback, false);
    }
}

void PexaCookieManagerDelegate::DeleteCookieEntirely(std::shared_ptr<PexaValueCallback<bool>> callback,
                                                     bool incognito_mode)
{
    CefRefPtr<CefCookieManager> manager = GetCookieManager(incognito_mode);
    if (!manager) {
        Answer(callback, false);
        return;
    }
    CefRefPtr<DeleteCookiesResultCallback> done = new DeleteCookiesResultCallback(callback);
    if (!manager->DeleteCookies(CefString(), CefString(), false, done, true)) {
        LOG(ERROR) << "DeleteCookieEntirely Failed";
        Answer(callback, false);
    }
}

void PexaCookieManagerDelegate::SetCookieWithResultCode(const std::string& url, const std::string& value,
                                                        std::shared_ptr<PexaValueCallback<int32_t>> callback)
{
    CefRefPtr<SetCookieCodeCallback> done = new SetCookieCodeCallback(callback);
    CefRefPtr<CefCookieManager> manager = GetCookieManager(false);
    if (!manager) {
        LOG(ERROR) << "GetGlobalCookieManager failed";
        done->Answer(-1);
        return;
    }
    std::string spec;
    if (!FixInvalidGurl(url, &spec)) {
        LOG(ERROR) << "FixInvalidGurl failed";
        done->Answer(kInvalidUrl);
        return;
    }
    CefCookie cookie;
    if (!CefCookieManager::CreateCefCookie(spec, value, cookie)) {
        LOG(ERROR) << "CreateCefCookie failed";
        done->Answer(kInvalidCookieValue);
        return;
    }
    if (!manager->SetCookie(spec, cookie, done, false, value)) {
        LOG(ERROR) << "SetCookie error";
        done->Answer(kInvalidUrl);
    }
}

}  // namespace Pexa
}  // namespace MIVO
