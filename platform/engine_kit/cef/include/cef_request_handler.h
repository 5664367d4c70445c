#ifndef CEF_INCLUDE_CEF_REQUEST_HANDLER_H_
#define CEF_INCLUDE_CEF_REQUEST_HANDLER_H_

#include <vector>

#include "include/cef_browser.h"
#include "include/cef_callback.h"
#include "include/cef_request.h"

// Credentials for a server's (or proxy's) authentication challenge.
class CefAuthCallback : public CefBaseRefCounted {
public:
    virtual void Continue(const CefString& username, const CefString& password) = 0;
    virtual void Cancel() = 0;
    // The port's: whether stored credentials exist for the challenge.
    virtual bool IsHttpAuthInfoSaved() { return false; }
};

// The port's client-certificate answer: a key and chain by file, cancel,
// or go on without a certificate.
class CefSelectClientCertificateCallback : public CefBaseRefCounted {
public:
    virtual void Select(const CefString& private_key_file, const CefString& cert_chain_file) = 0;
    virtual void Cancel() = 0;
    virtual void Ignore() = 0;
};

class CefSSLInfo : public CefBaseRefCounted {
public:
    virtual int GetCertStatus() = 0;
};

// UI thread.
class CefRequestHandler : public CefBaseRefCounted {
public:
    using TerminationStatus = cef_termination_status_t;
    // The page's renderer is gone; with the browser process lost, every
    // browser hears this once.
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status)
    {
        (void)browser, (void)status;
    }
    // A document navigation is about to start: true fails it as aborted.
    virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefRequest> request, bool user_gesture, bool is_redirect)
    {
        (void)browser, (void)frame, (void)request, (void)user_gesture, (void)is_redirect;
        return false;
    }
    // True when callback will be (or was) answered; false cancels.
    virtual bool GetAuthCredentials(CefRefPtr<CefBrowser> browser, const CefString& origin_url, bool is_proxy,
                                    const CefString& host, int port, const CefString& realm, const CefString& scheme,
                                    CefRefPtr<CefAuthCallback> callback)
    {
        (void)browser, (void)origin_url, (void)is_proxy, (void)host, (void)port, (void)realm, (void)scheme;
        (void)callback;
        return false;
    }
    // True when callback will be (or was) answered; false refuses the page.
    virtual bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error,
                                    const CefString& request_url, CefRefPtr<CefSSLInfo> ssl_info,
                                    CefRefPtr<CefCallback> callback)
    {
        (void)browser, (void)cert_error, (void)request_url, (void)ssl_info, (void)callback;
        return false;
    }
    virtual bool OnSelectClientCertificate(CefRefPtr<CefBrowser> browser, bool is_proxy, const CefString& host,
                                           int port, const std::vector<CefString>& key_types,
                                           const std::vector<CefString>& issuers,
                                           CefRefPtr<CefSelectClientCertificateCallback> callback)
    {
        (void)browser, (void)is_proxy, (void)host, (void)port, (void)key_types, (void)issuers, (void)callback;
        return false;
    }
};

#endif
