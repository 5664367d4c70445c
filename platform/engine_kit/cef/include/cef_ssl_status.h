// The connection a page's document came over, as the browser saw it.
#ifndef CEF_INCLUDE_CEF_SSL_STATUS_H_
#define CEF_INCLUDE_CEF_SSL_STATUS_H_

#include <string>
#include <vector>

#include "include/cef_base.h"
#include "include/cef_values.h"

// A certificate and the issuers that came with it, DER-encoded.
class CefX509Certificate : public CefBaseRefCounted {
public:
    using IssuerChainBinaryList = std::vector<CefRefPtr<CefBinaryValue>>;
    // chain: the certificate first, then its issuers in the server's order;
    // null when the chain is empty.
    static CefRefPtr<CefX509Certificate> Create(const std::vector<std::string>& chain);

    CefRefPtr<CefBinaryValue> GetDEREncoded() { return certificate_; }
    size_t GetIssuerChainSize() const { return issuers_.size(); }
    void GetDEREncodedIssuerChain(IssuerChainBinaryList& chain) { chain = issuers_; }

private:
    CefX509Certificate() = default;
    CefRefPtr<CefBinaryValue> certificate_;
    IssuerChainBinaryList issuers_;
    IMPLEMENT_REFCOUNTING(CefX509Certificate);
};

class CefSSLStatus : public CefBaseRefCounted {
public:
    CefSSLStatus(bool secure_connection, bool certificate_error, CefRefPtr<CefX509Certificate> certificate)
        : secure_(secure_connection), certificate_error_(certificate_error), certificate_(std::move(certificate))
    {
    }
    // Over TLS.
    bool IsSecureConnection() const { return secure_; }
    // The certificate failed verification and the page went on past it.
    bool HasCertificateError() const { return certificate_error_; }
    CefRefPtr<CefX509Certificate> GetX509Certificate() { return certificate_; }

private:
    bool secure_;
    bool certificate_error_;
    CefRefPtr<CefX509Certificate> certificate_;
    IMPLEMENT_REFCOUNTING(CefSSLStatus);
};

#endif
