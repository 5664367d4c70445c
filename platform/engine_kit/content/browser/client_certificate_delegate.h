// The answer to one server's certificate request. Continue at most once;
// a delegate released unanswered continues with no certificate, so the
// handshake never waits on a dropped request.
#ifndef ENGINE_KIT_CONTENT_BROWSER_CLIENT_CERTIFICATE_DELEGATE_H
#define ENGINE_KIT_CONTENT_BROWSER_CLIENT_CERTIFICATE_DELEGATE_H

#include <memory>

#include "net/cert/x509_certificate.h"
#include "net/ssl/ssl_private_key.h"

namespace content {

class ClientCertificateDelegate {
public:
    virtual ~ClientCertificateDelegate() = default;
    // Null cert and key: go on without a certificate.
    virtual void ContinueWithCertificate(std::shared_ptr<net::X509Certificate> cert,
                                         std::shared_ptr<net::ThreadedSSLPrivateKey> key) = 0;
};

}  // namespace content

#endif
