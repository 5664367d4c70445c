#include "port/cef/libcef/browser/net_service/login_delegate.h"

#include <cstring>
#include <vector>

#include "base/logging.h"
#include "include/cef_data_base.h"
#include "include/cef_task.h"

namespace net_service {
namespace {

constexpr uint32_t kPasswordBuffer = 257;

// Overwrites a secret before its storage is released.
void Wipe(std::string& secret)
{
    volatile char* p = secret.empty() ? nullptr : &secret[0];
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

void Wipe(char* buffer, size_t size)
{
    volatile char* p = buffer;
    for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// The framework UI thread, for a delegate made there when the thread runs
// no task executor of its own.
class UiTaskRunner : public base::TaskRunner {
public:
    bool PostDelayedTask(base::OnceClosure&& task, base::TimeDelta delay) override
    {
        // The callback posts only immediate tasks.
        (void)delay;
        return CefPostTask(TID_UI, std::move(task));
    }
    bool RunsTasksInCurrentSequence() const override { return CefCurrentlyOn(TID_UI); }
};

std::shared_ptr<base::TaskRunner> CurrentRunner()
{
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    if (!runner && CefCurrentlyOn(TID_UI)) runner = std::make_shared<UiTaskRunner>();
    return runner;
}

}  // namespace

LoginDelegate::LoginDelegate(std::string host, std::string realm, Done done)
    : host_(std::move(host)), realm_(std::move(realm)), done_(std::move(done))
{
}

CefRefPtr<AuthCallbackImpl> LoginDelegate::Start(
    bool request_gone, bool extension_cancelled,
    const std::optional<std::pair<std::string, std::string>>& extension_credentials)
{
    if (request_gone || !done_ || extension_cancelled) {
        LOG(INFO) << "LoginDelegate is cancelled by extension:" << extension_cancelled;
        Cancel();
        return nullptr;
    }
    if (extension_credentials) {
        LOG(INFO) << "LoginDelegate with credentials";
        Continue(extension_credentials->first, extension_credentials->second);
        return nullptr;
    }
    LOG(INFO) << "LoginDelegate try to get credentials";
    return new AuthCallbackImpl(weak_from_this(), host_, realm_);
}

void LoginDelegate::Continue(const std::string& username, const std::string& password)
{
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(false, username, password);
}

void LoginDelegate::Cancel()
{
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(true, std::string(), std::string());
}

AuthCallbackImpl::AuthCallbackImpl(std::weak_ptr<LoginDelegate> delegate, std::string host, std::string realm)
    : delegate_(std::move(delegate)), runner_(CurrentRunner()), host_(std::move(host)), realm_(std::move(realm))
{
}

AuthCallbackImpl::~AuthCallbackImpl()
{
    // Released without an answer: the authentication is cancelled.
    std::weak_ptr<LoginDelegate> delegate = delegate_;
    if (delegate.expired()) return;
    auto cancel = [delegate] {
        if (auto d = delegate.lock()) d->Cancel();
    };
    if (!runner_ || runner_->RunsTasksInCurrentSequence() || !runner_->PostTask(cancel)) cancel();
}

void AuthCallbackImpl::Continue(const CefString& username_text, const CefString& password)
{
    std::weak_ptr<LoginDelegate> delegate = std::move(delegate_);
    delegate_.reset();
    std::string username = username_text.ToString();
    std::string secret = password.ToString();
    auto run = [delegate, username, secret]() mutable {
        if (auto d = delegate.lock()) d->Continue(username, secret);
        Wipe(secret);
    };
    if (!runner_ || runner_->RunsTasksInCurrentSequence() || !runner_->PostTask(run)) run();
}

void AuthCallbackImpl::Cancel()
{
    std::weak_ptr<LoginDelegate> delegate = std::move(delegate_);
    delegate_.reset();
    auto run = [delegate] {
        if (auto d = delegate.lock()) d->Cancel();
    };
    if (!runner_ || runner_->RunsTasksInCurrentSequence() || !runner_->PostTask(run)) run();
}

bool AuthCallbackImpl::IsHttpAuthInfoSaved()
{
    if (skip_saved_) {
        LOG(INFO) << "saved credentials were refused, not sent again";
        return false;
    }
    CefRefPtr<CefDataBase> db = CefDataBase::GetGlobalDataBase();
    if (!db || !db->HasHttpAuthCredentials()) return false;
    CefString username;
    std::vector<char> buffer(kPasswordBuffer, 0);
    db->LoadHttpAuthCredentials(host_, realm_, username, buffer.data(), kPasswordBuffer);
    buffer[kPasswordBuffer - 1] = 0;
    if (username.empty() || std::strlen(buffer.data()) == 0) {
        Wipe(buffer.data(), buffer.size());
        return false;
    }
    std::string password(buffer.data());
    Wipe(buffer.data(), buffer.size());
    bool answered = false;
    if (runner_ && runner_->RunsTasksInCurrentSequence()) {
        if (auto d = delegate_.lock()) {
            d->Continue(username.ToString(), password);
            delegate_.reset();
            answered = true;
        }
    } else if (!delegate_.expired()) {
        CefRefPtr<AuthCallbackImpl> self(this);
        std::string user = username.ToString();
        std::string copy = password;
        answered = runner_ && runner_->PostTask([self, user, copy]() mutable {
            self->Continue(user, copy);
            Wipe(copy);
        });
    }
    Wipe(password);
    return answered;
}

std::shared_ptr<LoginDelegate> StartLogin(CefRefPtr<CefBrowser> browser, const cef_kit::AuthChallenge& challenge,
                                          cef_kit::LoginAnswer answer)
{
    auto delegate = std::make_shared<LoginDelegate>(challenge.host, challenge.realm, std::move(answer));
    CefRefPtr<AuthCallbackImpl> callback = delegate->Start(!browser, false, std::nullopt);
    if (!callback) return delegate;
    if (!challenge.first_attempt) callback->SkipSavedCredentials();
    CefRefPtr<CefClient> client = browser->GetHost() ? browser->GetHost()->GetClient() : nullptr;
    CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
    if (!handler || !handler->GetAuthCredentials(browser, challenge.origin_url, challenge.is_proxy, challenge.host,
                                                 challenge.port, challenge.realm, challenge.scheme, callback)) {
        callback->Cancel();
    }
    return delegate;
}

}  // namespace net_service
