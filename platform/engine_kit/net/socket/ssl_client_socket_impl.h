// The kit's TLS client socket over OpenSSL 3 on a connected descriptor.
// The server's chain goes through the kit's verifier and then the
// verification-result hook (the platform's pin check) inside the
// handshake, so a refused chain ends it; a server's certificate request
// goes to the certificate-request hook, whose key signs through the
// platform-key provider.
#ifndef ENGINE_KIT_NET_SOCKET_SSL_CLIENT_SOCKET_IMPL_H
#define ENGINE_KIT_NET_SOCKET_SSL_CLIENT_SOCKET_IMPL_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/base/net_errors.h"
#include "net/cert/cert_verify_proc.h"
#include "net/cert/x509_certificate.h"
#include "net/ssl/ssl_private_key.h"

struct ssl_st;
struct ssl_ctx_st;
struct x509_store_ctx_st;
struct x509_st;

namespace net {

struct SSLCertRequestInfo {
    std::string host_and_port;                  // "host:port"
    std::vector<std::string> cert_authorities;  // DER names the server accepts
    std::vector<int> cert_key_types;            // TLS ClientCertificateType values (1 RSA, 64 ECDSA)
};

struct ClientCertSelection {
    std::shared_ptr<X509Certificate> cert;  // leaf and intermediates; null: none
    std::shared_ptr<ThreadedSSLPrivateKey> key;
};

class SSLClientSocketImpl {
public:
    // Called on the handshake's thread; may block until the host answers.
    using CertRequestHook = std::function<ClientCertSelection(const SSLCertRequestInfo&)>;
    // (host, the verifier's result, the result record) -> the final result.
    using VerifyResultHook = std::function<int(const std::string&, int, CertVerifyResult*)>;

    SSLClientSocketImpl(std::string host, uint16_t port, CertVerifyProc* verifier, VerifyResultHook verify_result,
                        CertRequestHook cert_request);
    ~SSLClientSocketImpl();
    SSLClientSocketImpl(const SSLClientSocketImpl&) = delete;
    SSLClientSocketImpl& operator=(const SSLClientSocketImpl&) = delete;

    // Runs the handshake over fd (not taken). OK or a net error: the
    // verification's when the chain was refused.
    int Connect(int fd);
    // Bytes written or read, 0 at the peer's close, a net error otherwise.
    int Write(const std::string& data);
    int Read(std::string* data, size_t max);
    const CertVerifyResult& verify_result() const { return verify_result_; }

private:
    static int VerifyCallback(x509_store_ctx_st* store, void* arg);
    static int ClientCertCallback(ssl_st* ssl, x509_st** x509, evp_pkey_st** pkey);

    std::string host_;
    uint16_t port_;
    CertVerifyProc* verifier_;
    VerifyResultHook verify_result_hook_;
    CertRequestHook cert_request_hook_;
    ssl_ctx_st* ctx_ = nullptr;
    ssl_st* ssl_ = nullptr;
    int verify_error_ = OK;
    CertVerifyResult verify_result_;
};

}  // namespace net

#endif
