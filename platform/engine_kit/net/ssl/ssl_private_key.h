// A client certificate's private key as the TLS handshake sees it: the
// signature schemes it takes, in preference order, and an asynchronous
// sign. Platform keys sign on one shared thread ("SSL platform key"), so a
// slow key store never blocks the caller.
#ifndef ENGINE_KIT_NET_SSL_SSL_PRIVATE_KEY_H
#define ENGINE_KIT_NET_SSL_SSL_PRIVATE_KEY_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/task.h"

struct evp_pkey_st;  // OpenSSL's EVP_PKEY
struct evp_md_st;

namespace net {

// TLS SignatureScheme code points.
enum SignatureScheme : uint16_t {
    SSL_SIGN_RSA_PKCS1_SHA1 = 0x0201,
    SSL_SIGN_RSA_PKCS1_SHA256 = 0x0401,
    SSL_SIGN_RSA_PKCS1_SHA384 = 0x0501,
    SSL_SIGN_RSA_PKCS1_SHA512 = 0x0601,
    SSL_SIGN_ECDSA_SECP256R1_SHA256 = 0x0403,
    SSL_SIGN_ECDSA_SECP384R1_SHA384 = 0x0503,
    SSL_SIGN_ECDSA_SECP521R1_SHA512 = 0x0603,
    SSL_SIGN_RSA_PSS_RSAE_SHA256 = 0x0804,
    SSL_SIGN_RSA_PSS_RSAE_SHA384 = 0x0805,
    SSL_SIGN_RSA_PSS_RSAE_SHA512 = 0x0806,
};

// The scheme's digest (null for an unknown scheme) and whether it pads
// with PSS.
const evp_md_st* SignatureSchemeDigest(uint16_t scheme);
bool SignatureSchemeIsPss(uint16_t scheme);

class SSLPrivateKey {
public:
    using SignCallback = std::function<void(int error, std::vector<uint8_t> signature)>;
    virtual ~SSLPrivateKey() = default;
    virtual std::string GetProviderName() = 0;
    virtual std::vector<uint16_t> GetAlgorithmPreferences() = 0;
    // Calls callback once, on the sequence that called Sign, with OK and
    // the signature or a net error.
    virtual void Sign(uint16_t algorithm, std::vector<uint8_t> input, SignCallback callback) = 0;

    // The default preferences for an OpenSSL key type (EVP_PKEY_RSA,
    // EVP_PKEY_EC); empty for any other type.
    static std::vector<uint16_t> DefaultAlgorithmPreferences(int type, bool supports_pss);
};

// A key that signs synchronously; ThreadedSSLPrivateKey calls it on the
// platform-key thread only.
class ThreadedSSLPrivateKeyDelegate {
public:
    virtual ~ThreadedSSLPrivateKeyDelegate() = default;
    virtual std::string GetProviderName() = 0;
    virtual std::vector<uint16_t> GetAlgorithmPreferences() = 0;
    // A net error; signature holds the result on OK.
    virtual int Sign(uint16_t algorithm, const std::vector<uint8_t>& input, std::vector<uint8_t>* signature) = 0;
};

// The process's platform-key thread, started on first use.
std::shared_ptr<base::TaskRunner> GetSSLPlatformKeyTaskRunner();

class ThreadedSSLPrivateKey : public SSLPrivateKey, public std::enable_shared_from_this<ThreadedSSLPrivateKey> {
public:
    ThreadedSSLPrivateKey(std::unique_ptr<ThreadedSSLPrivateKeyDelegate> delegate,
                          std::shared_ptr<base::TaskRunner> task_runner);
    std::string GetProviderName() override;
    std::vector<uint16_t> GetAlgorithmPreferences() override;
    // The caller's sequence needs a current task runner for the reply;
    // without one the callback runs on the platform-key thread.
    void Sign(uint16_t algorithm, std::vector<uint8_t> input, SignCallback callback) override;
    // Signs on the platform-key thread and waits for it (for callers on a
    // thread without a task loop, such as OpenSSL's handshake callbacks).
    int SignAndWait(uint16_t algorithm, const std::vector<uint8_t>& input, std::vector<uint8_t>* signature);

private:
    // Shared with posted tasks so a key released mid-sign stays alive
    // until its sign is done.
    std::shared_ptr<ThreadedSSLPrivateKeyDelegate> delegate_;
    std::shared_ptr<base::TaskRunner> task_runner_;
};

// Wraps delegate in a ThreadedSSLPrivateKey on the platform-key thread;
// null for a null delegate.
std::shared_ptr<ThreadedSSLPrivateKey> WrapSSLPlatformKey(std::unique_ptr<ThreadedSSLPrivateKeyDelegate> delegate);

}  // namespace net

#endif
