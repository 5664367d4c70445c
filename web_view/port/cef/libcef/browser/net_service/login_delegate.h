// HTTP authentication: a challenge answered from the host, or from the
// credentials the host saved in the web data base.
#ifndef MIVO_PEXA_PORT_CEF_BROWSER_NET_SERVICE_LOGIN_DELEGATE_H
#define MIVO_PEXA_PORT_CEF_BROWSER_NET_SERVICE_LOGIN_DELEGATE_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/task.h"
#include "include/cef_base.h"
#include "include/cef_request_handler.h"
#include "kit/kit.h"

namespace net_service {

class AuthCallbackImpl;

// One challenge. Lives on the sequence that made it; answered once.
class LoginDelegate : public std::enable_shared_from_this<LoginDelegate> {
public:
    // done: (cancelled, username, password).
    using Done = std::function<void(bool, const std::string&, const std::string&)>;
    LoginDelegate(std::string host, std::string realm, Done done);

    // The decision point, after the extension hooks: cancelled, answered with
    // an extension's credentials, or handed to the client as an auth callback
    // (returned; null when the decision is already taken).
    CefRefPtr<AuthCallbackImpl> Start(bool request_gone, bool extension_cancelled,
                                      const std::optional<std::pair<std::string, std::string>>& extension_credentials);
    void Continue(const std::string& username, const std::string& password);
    void Cancel();
    bool answered() const { return !done_; }

private:
    std::string host_;
    std::string realm_;
    Done done_;
};

class AuthCallbackImpl : public CefAuthCallback {
public:
    AuthCallbackImpl(std::weak_ptr<LoginDelegate> delegate, std::string host, std::string realm);
    ~AuthCallbackImpl() override;

    void Continue(const CefString& username, const CefString& password) override;
    void Cancel() override;
    // True when saved credentials for the challenge were found and the
    // authentication continues with them; the caller must not prompt then.
    bool IsHttpAuthInfoSaved() override;
    // The server refused the credentials last sent for the request: saved
    // ones are not offered again (they would be sent round forever).
    void SkipSavedCredentials() { skip_saved_ = true; }

private:
    std::weak_ptr<LoginDelegate> delegate_;
    std::shared_ptr<base::TaskRunner> runner_;
    std::string host_;
    std::string realm_;
    bool skip_saved_ = false;
    IMPLEMENT_REFCOUNTING(AuthCallbackImpl);
};

// A page's challenge: the login delegate that asks the page client's request
// handler, with an auth callback, and answers through answer. The caller
// keeps the delegate until the answer comes.
std::shared_ptr<LoginDelegate> StartLogin(CefRefPtr<CefBrowser> browser, const cef_kit::AuthChallenge& challenge,
                                          cef_kit::LoginAnswer answer);

}  // namespace net_service

#endif  // MIVO_PEXA_PORT_CEF_BROWSER_NET_SERVICE_LOGIN_DELEGATE_H
