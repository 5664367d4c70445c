// Client-certificate selection: the host's request handler answers a
// server's certificate request by naming a key and chain (files, or one
// certificate-manager URI from application API version 10), by going on
// without one, or by refusing, which is remembered per host and port until
// the client-authentication cache is cleared.
#ifndef PORT_CEF_LIBCEF_BROWSER_ALLOY_ALLOY_CLIENT_CERT_SELECTION_H
#define PORT_CEF_LIBCEF_BROWSER_ALLOY_ALLOY_CLIENT_CERT_SELECTION_H

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "content/browser/client_certificate_delegate.h"
#include "include/cef_request_handler.h"
#include "net/socket/ssl_client_socket_impl.h"

class CefSelectClientCertificateCallbackImpl : public CefSelectClientCertificateCallback {
public:
    CefSelectClientCertificateCallbackImpl(std::unique_ptr<content::ClientCertificateDelegate> delegate,
                                           std::string host, int port);
    // Released unanswered: a cancel.
    ~CefSelectClientCertificateCallbackImpl() override;

    void Select(const CefString& private_key_file, const CefString& cert_chain_file) override;
    void Cancel() override;
    void Ignore() override;

private:
    using Delegate = std::shared_ptr<content::ClientCertificateDelegate>;
    Delegate TakeDelegate();
    static void RunSelectNow(const Delegate& delegate, const std::string& first, const std::string& second);
    static void RunCancelNow(const Delegate& delegate, const std::string& key);
    static void RunIgnoreNow(const Delegate& delegate);

    std::mutex lock_;
    Delegate delegate_;
    std::string host_;
    int port_;
    IMPLEMENT_REFCOUNTING(CefSelectClientCertificateCallbackImpl);
};

namespace alloy {

// The certificate-selection hook: asks handler (none: no certificate),
// unless host:port was refused before.
void SelectClientCertificate(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequestHandler> handler,
                             const net::SSLCertRequestInfo& info,
                             std::unique_ptr<content::ClientCertificateDelegate> delegate);

// Empties the refused set.
void ClearClientAuthenticationCache();

// Runs a callback's steps: at once on the framework UI thread, else
// posted there; tests without a framework replace it.
using UiRunner = std::function<void(const char* task_name, std::function<void()> step)>;
void SetUiRunnerForTesting(UiRunner runner);

}  // namespace alloy

#endif
