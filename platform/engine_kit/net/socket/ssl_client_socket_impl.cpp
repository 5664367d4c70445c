/*
 * Runs a client TLS handshake over a connected descriptor, then moves bytes through the session.
 * The constructor prepares one SSL_CTX with two callbacks, Connect makes the one SSL from it, and
 * OpenSSL enters VerifyCallback and ClientCertCallback while SSL_connect runs. VerifyCallback
 * leaves its outcome in verify_error_, which Connect reads to tell a refused chain from other
 * failures. Read and Write return ERR_UNEXPECTED until Connect has made the SSL.
 */
#include "net/socket/ssl_client_socket_impl.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "base/logging.h"
#include "net/ssl/ssl_platform_key_provider.h"

namespace net {
namespace {

int g_socket_index = -1;

int SocketIndex()
{
    // The static allocates the index once per process, so all sockets share one slot number, each
    // with its own pointer in its own SSL.
    static int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

}  // namespace

SSLClientSocketImpl::SSLClientSocketImpl(std::string host, uint16_t port, CertVerifyProc* verifier,
                                         VerifyResultHook verify_result, CertRequestHook cert_request)
    : host_(std::move(host)),
      port_(port),
      verifier_(verifier),
      verify_result_hook_(std::move(verify_result)),
      cert_request_hook_(std::move(cert_request))
{
    g_socket_index = SocketIndex();
    ctx_ = SSL_CTX_new_ex(SSLPlatformKeyLibraryContext(), kSSLPlatformKeyPropertyQuery, TLS_client_method());
    if (ctx_) {
        SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        // Takes the place of OpenSSL's own chain check. OpenSSL keeps this as a raw pointer, so
        // the object must not move; the deleted copy operations hold it in place.
        SSL_CTX_set_cert_verify_callback(ctx_, VerifyCallback, this);
        SSL_CTX_set_client_cert_cb(ctx_, ClientCertCallback);
    }
}

SSLClientSocketImpl::~SSLClientSocketImpl()
{
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
}

int SSLClientSocketImpl::Connect(int fd)
{
    // ssl_ stays set after a failed handshake as well, so one object serves one attempt.
    if (!ctx_ || ssl_) {
        LOG(ERROR) << "SSLClientSocketImpl::Connect: " << (ctx_ ? "already connected" : "no TLS context");
        return ERR_UNEXPECTED;
    }
    ssl_ = SSL_new(ctx_);
    if (!ssl_ || SSL_set_fd(ssl_, fd) != 1 || SSL_set_ex_data(ssl_, g_socket_index, this) != 1 ||
        SSL_set_tlsext_host_name(ssl_, host_.c_str()) != 1) {
        ERR_clear_error();
        return ERR_UNEXPECTED;
    }
    verify_error_ = OK;
    int ret = SSL_connect(ssl_);
    if (ret == 1) return OK;
    // The reason is read for the log before the queue is cleared. The queue belongs to the thread,
    // and stale entries would confuse a later SSL_get_error.
    unsigned long err = ERR_peek_error();
    LOG(ERROR) << "SSLClientSocketImpl::Connect " << host_ << ":" << port_ << " failed: "
               << (err ? ERR_reason_error_string(err) : "connection closed") << ", verify result " << verify_error_;
    ERR_clear_error();
    return verify_error_ != OK ? verify_error_ : ERR_CONNECTION_CLOSED;
}

int SSLClientSocketImpl::Write(const std::string& data)
{
    if (!ssl_) return ERR_UNEXPECTED;
    int n = SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
    ERR_clear_error();
    return n > 0 ? n : ERR_CONNECTION_CLOSED;
}

int SSLClientSocketImpl::Read(std::string* data, size_t max)
{
    if (!ssl_) return ERR_UNEXPECTED;
    data->resize(max);
    int n = SSL_read(ssl_, &(*data)[0], static_cast<int>(max));
    // SSL_get_error consults the thread's error queue, so it must run before ERR_clear_error.
    int reason = n > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, n);
    ERR_clear_error();
    data->resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0) return n;
    // Only the peer's close_notify reads as an end of data; a connection that just drops is an
    // error, so truncated data can be told apart.
    return reason == SSL_ERROR_ZERO_RETURN ? 0 : ERR_CONNECTION_CLOSED;
}

// The verifier, then the verification-result hook; a refusal ends the
// handshake with its error kept for Connect.
int SSLClientSocketImpl::VerifyCallback(X509_STORE_CTX* store, void* arg)
{
    auto* self = static_cast<SSLClientSocketImpl*>(arg);
    std::vector<X509*> chain = {X509_STORE_CTX_get0_cert(store)};
    STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(store);
    for (int i = 0; untrusted && i < sk_X509_num(untrusted); ++i) {
        X509* x = sk_X509_value(untrusted, i);
        // The untrusted stack holds what the peer sent, the leaf included, so the leaf is skipped
        // to appear once, at the front.
        if (X509_cmp(x, chain[0]) != 0) chain.push_back(x);
    }
    self->verify_result_.Reset();
    std::shared_ptr<X509Certificate> cert = chain[0] ? X509Certificate::CreateFromHandles(chain) : nullptr;
    int rv = ERR_CERT_INVALID;
    if (cert && self->verifier_) {
        rv = self->verifier_->Verify(*cert, self->host_, 0, &self->verify_result_);
    } else if (!self->verifier_) {
        LOG(ERROR) << "SSLClientSocketImpl: no certificate verifier";
    }
    // The hook also runs after a failed verification, and its return value replaces rv in either
    // direction.
    if (self->verify_result_hook_) rv = self->verify_result_hook_(self->host_, rv, &self->verify_result_);
    self->verify_error_ = rv;
    X509_STORE_CTX_set_error(store, rv == OK ? X509_V_OK : X509_V_ERR_APPLICATION_VERIFICATION);
    return rv == OK ? 1 : 0;
}

int SSLClientSocketImpl::ClientCertCallback(SSL* ssl, X509** x509, EVP_PKEY** pkey)
{
    auto* self = static_cast<SSLClientSocketImpl*>(SSL_get_ex_data(ssl, g_socket_index));
    // Returning 0 lets the handshake go on without a client certificate; the server then decides
    // whether to accept that.
    if (!self || !self->cert_request_hook_) return 0;
    SSLCertRequestInfo info;
    info.host_and_port = self->host_ + ":" + std::to_string(self->port_);
    const STACK_OF(X509_NAME)* names = SSL_get0_peer_CA_list(ssl);
    for (int i = 0; names && i < sk_X509_NAME_num(names); ++i) {
        unsigned char* der = nullptr;
        // With a null output pointer OpenSSL allocates the DER buffer, which is copied into the
        // string and freed on each round.
        int n = i2d_X509_NAME(sk_X509_NAME_value(names, i), &der);
        if (n > 0) info.cert_authorities.emplace_back(reinterpret_cast<char*>(der), n);
        OPENSSL_free(der);
    }
    const unsigned char* types = nullptr;
    size_t count = SSL_get0_certificate_types(ssl, &types);
    for (size_t i = 0; i < count; ++i) info.cert_key_types.push_back(types[i]);
    if (count == 0) info.cert_key_types = {1, 64};  // TLS 1.3 names no types: any key
    ClientCertSelection selection = self->cert_request_hook_(info);
    if (!selection.cert || !selection.key) return 0;
    X509* leaf = selection.cert->handle(0);
    EVP_PKEY* pub = X509_get0_pubkey(leaf);
    EVP_PKEY* wrapped = pub ? WrapKeyForOpenSSL(selection.key, pub) : nullptr;
    if (!wrapped) {
        LOG(ERROR) << "SSLClientSocketImpl: the client key cannot sign in TLS; no certificate sent";
        return 0;
    }
    for (size_t i = 1; i < selection.cert->der_chain().size(); ++i) SSL_add1_chain_cert(ssl, selection.cert->handle(i));
    // OpenSSL frees both objects it gets from here. The leaf gains a reference for that, while
    // wrapped passes on the one it was created with.
    X509_up_ref(leaf);
    *x509 = leaf;
    *pkey = wrapped;
    return 1;
}

}  // namespace net
