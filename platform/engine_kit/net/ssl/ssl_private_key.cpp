/*
 * Runs private-key signatures on a task runner, away from the thread that asks for them.
 * ThreadedSSLPrivateKey forwards to its delegate in two ways: Sign reports through a callback, and
 * SignAndWait blocks for the result. WrapSSLPlatformKey puts each delegate on the one thread of
 * GetSSLPlatformKeyTaskRunner. The scheme functions at the top give the digest, padding and
 * preference order of TLS signature schemes.
 */
#include "net/ssl/ssl_private_key.h"

#include <openssl/evp.h>

#include <condition_variable>
#include <mutex>

#include "base/logging.h"
#include "net/base/net_errors.h"

namespace net {

// Null means an unknown scheme, which callers have to check for. The digests are OpenSSL's static
// objects and are not to be freed.
const evp_md_st* SignatureSchemeDigest(uint16_t scheme)
{
    switch (scheme) {
        case SSL_SIGN_RSA_PKCS1_SHA1:
            return EVP_sha1();
        case SSL_SIGN_RSA_PKCS1_SHA256:
        case SSL_SIGN_ECDSA_SECP256R1_SHA256:
        case SSL_SIGN_RSA_PSS_RSAE_SHA256:
            return EVP_sha256();
        case SSL_SIGN_RSA_PKCS1_SHA384:
        case SSL_SIGN_ECDSA_SECP384R1_SHA384:
        case SSL_SIGN_RSA_PSS_RSAE_SHA384:
            return EVP_sha384();
        case SSL_SIGN_RSA_PKCS1_SHA512:
        case SSL_SIGN_ECDSA_SECP521R1_SHA512:
        case SSL_SIGN_RSA_PSS_RSAE_SHA512:
            return EVP_sha512();
        default:
            return nullptr;
    }
}

bool SignatureSchemeIsPss(uint16_t scheme)
{
    return scheme == SSL_SIGN_RSA_PSS_RSAE_SHA256 || scheme == SSL_SIGN_RSA_PSS_RSAE_SHA384 ||
           scheme == SSL_SIGN_RSA_PSS_RSAE_SHA512;
}

std::vector<uint16_t> SSLPrivateKey::DefaultAlgorithmPreferences(int type, bool supports_pss)
{
    if (type == EVP_PKEY_RSA) {
        std::vector<uint16_t> schemes;
        if (supports_pss) {
            schemes = {SSL_SIGN_RSA_PSS_RSAE_SHA256, SSL_SIGN_RSA_PSS_RSAE_SHA384, SSL_SIGN_RSA_PSS_RSAE_SHA512};
        }
        // The order is the preference: PSS first if supported, SHA-1 last. Without PSS an RSA key
        // cannot sign a TLS 1.3 handshake, which forbids PKCS#1 v1.5 there.
        schemes.insert(schemes.end(), {SSL_SIGN_RSA_PKCS1_SHA256, SSL_SIGN_RSA_PKCS1_SHA384,
                                       SSL_SIGN_RSA_PKCS1_SHA512, SSL_SIGN_RSA_PKCS1_SHA1});
        return schemes;
    }
    if (type == EVP_PKEY_EC) {
        return {SSL_SIGN_ECDSA_SECP256R1_SHA256, SSL_SIGN_ECDSA_SECP384R1_SHA384, SSL_SIGN_ECDSA_SECP521R1_SHA512};
    }
    return {};
}

std::shared_ptr<base::TaskRunner> GetSSLPlatformKeyTaskRunner()
{
    // Never stopped: keys may sign until the process ends.
    static base::Thread* thread = [] {
        // Wrapped keys share this thread, so a signature that waits, for example on a user prompt,
        // delays those queued behind it.
        auto* t = new base::Thread("SSL platform key");
        t->Start();
        return t;
    }();
    return thread->task_runner();
}

ThreadedSSLPrivateKey::ThreadedSSLPrivateKey(std::unique_ptr<ThreadedSSLPrivateKeyDelegate> delegate,
                                             std::shared_ptr<base::TaskRunner> task_runner)
    : delegate_(std::move(delegate)), task_runner_(std::move(task_runner))
{
}

std::string ThreadedSSLPrivateKey::GetProviderName() { return delegate_->GetProviderName(); }

std::vector<uint16_t> ThreadedSSLPrivateKey::GetAlgorithmPreferences() { return delegate_->GetAlgorithmPreferences(); }

void ThreadedSSLPrivateKey::Sign(uint16_t algorithm, std::vector<uint8_t> input, SignCallback callback)
{
    struct Result {
        // Starts as a failure, so a reply without a signature having run reports an error.
        int error = ERR_SSL_CLIENT_AUTH_SIGNATURE_FAILED;
        std::vector<uint8_t> signature;
    };
    auto result = std::make_shared<Result>();
    // The task holds the delegate itself and not this, so the object may be destroyed while a
    // signature is pending.
    auto delegate = delegate_;
    auto sign = [delegate, algorithm, input = std::move(input), result] {
        result->error = delegate->Sign(algorithm, input, &result->signature);
    };
    auto reply = [callback = std::move(callback), result] {
        callback(result->error, result->error == OK ? std::move(result->signature) : std::vector<uint8_t>());
    };
    // A caller whose thread has a task runner gets its callback back there. Without one there is
    // nowhere to return to, so the callback runs on the key's thread, right after signing.
    bool posted = base::GetCurrentTaskRunner() ? task_runner_->PostTaskAndReply(sign, reply)
                                               : task_runner_->PostTask([sign, reply] {
                                                     sign();
                                                     reply();
                                                 });
    if (!posted) {
        LOG(ERROR) << "ThreadedSSLPrivateKey::Sign: the platform key thread has ended";
        // Runs the callback before Sign returns, with the preset error.
        reply();
    }
}

int ThreadedSSLPrivateKey::SignAndWait(uint16_t algorithm, const std::vector<uint8_t>& input,
                                       std::vector<uint8_t>* signature)
{
    // Waiting here for a posted task would deadlock, as that task needs this very thread.
    if (task_runner_->RunsTasksInCurrentSequence()) {
        return delegate_->Sign(algorithm, input, signature);
    }
    struct Wait {
        std::mutex lock;
        std::condition_variable done_cv;
        bool done = false;
        int error = ERR_SSL_CLIENT_AUTH_SIGNATURE_FAILED;
        std::vector<uint8_t> signature;
    };
    // Shared with the task, which may still be releasing the lock when the waiter has already
    // returned.
    auto wait = std::make_shared<Wait>();
    auto delegate = delegate_;
    bool posted = task_runner_->PostTask([wait, delegate, algorithm, input] {
        std::vector<uint8_t> out;
        // Signs before taking the lock, which guards only the handing over of the result.
        int error = delegate->Sign(algorithm, input, &out);
        std::lock_guard<std::mutex> hold(wait->lock);
        wait->error = error;
        wait->signature = std::move(out);
        wait->done = true;
        wait->done_cv.notify_one();
    });
    if (!posted) {
        LOG(ERROR) << "ThreadedSSLPrivateKey::SignAndWait: the platform key thread has ended";
        return ERR_SSL_CLIENT_AUTH_SIGNATURE_FAILED;
    }
    std::unique_lock<std::mutex> hold(wait->lock);
    // The done flag covers a signature that finished before the wait began, as well as spurious
    // wakeups. The wait has no time limit.
    wait->done_cv.wait(hold, [&] { return wait->done; });
    // On this path the caller's vector is left untouched when signing fails.
    if (wait->error == OK) *signature = std::move(wait->signature);
    return wait->error;
}

std::shared_ptr<ThreadedSSLPrivateKey> WrapSSLPlatformKey(std::unique_ptr<ThreadedSSLPrivateKeyDelegate> delegate)
{
    // Null passes through as null, which ClientCertCallback treats as no client key.
    if (!delegate) return nullptr;
    return std::make_shared<ThreadedSSLPrivateKey>(std::move(delegate), GetSSLPlatformKeyTaskRunner());
}

}  // namespace net
