/*
 * Wraps an OpenSSL private key so that the TLS code can sign with it. WrapEvpPrivateKeyDer parses
 * the bytes and hands the key to an EvpPlatformKey, which owns it from then on and serves the
 * threaded key's signing calls. The OpenSSL error queue is cleared after parsing and on each
 * signing failure, since entries left there could be taken for errors of a later TLS call on the
 * same thread.
 */
#include "port/cef/libcef/browser/alloy/alloy_ssl_platform_key.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "base/logging.h"
#include "net/base/net_errors.h"

namespace net {

EvpPlatformKey::EvpPlatformKey(evp_pkey_st* key) : key_(key) {}

// Releases the one reference taken over in the constructor; nobody else may free the key.
EvpPlatformKey::~EvpPlatformKey() { EVP_PKEY_free(key_); }

std::vector<uint16_t> EvpPlatformKey::GetAlgorithmPreferences()
{
    // The list follows from the key's type; true says that the key can do PSS, which Sign sets up.
    return SSLPrivateKey::DefaultAlgorithmPreferences(EVP_PKEY_get_base_id(key_), true);
}

int EvpPlatformKey::Sign(uint16_t algorithm, const std::vector<uint8_t>& input, std::vector<uint8_t>* signature)
{
    const EVP_MD* md = SignatureSchemeDigest(algorithm);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Belongs to ctx once the init call succeeds, so it is not freed here.
    EVP_PKEY_CTX* pctx = nullptr;
    if (md == nullptr || !ctx || EVP_DigestSignInit(ctx.get(), &pctx, md, nullptr, key_) != 1) {
        LOG(ERROR) << "Sign: EVP digest sign init failed";
        ERR_clear_error();
        return ERR_SSL_CLIENT_AUTH_SIGNATURE_FAILED;
    }
    // PSS needs its padding chosen explicitly, and TLS requires a salt as long as the digest.
    if (SignatureSchemeIsPss(algorithm) && (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
                                            EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) != 1)) {
        LOG(ERROR) << "Sign: EVP pkey ctx set rsa padding failed";
        ERR_clear_error();
        return ERR_SSL_CLIENT_AUTH_SIGNATURE_FAILED;
    }
    // The first call, with no buffer, gives the largest possible size and the second gives the
    // real one. An ECDSA P-256 signature may take up to 72 bytes but come out at 70, so the vector
    // is cut to len at the end.
    size_t len = 0;
    if (EVP_DigestSign(ctx.get(), nullptr, &len, input.data(), input.size()) != 1) {
        LOG(ERROR) << "Sign: EVP digest sign failed";
        ERR_clear_error();
        return ERR_SSL_CLIENT_AUTH_SIGNATURE_FAILED;
    }
    signature->resize(len);
    if (EVP_DigestSign(ctx.get(), signature->data(), &len, input.data(), input.size()) != 1) {
        LOG(ERROR) << "Sign: resize EVP digest sign failed";
        signature->clear();
        ERR_clear_error();
        return ERR_SSL_CLIENT_AUTH_SIGNATURE_FAILED;
    }
    signature->resize(len);
    return OK;
}

std::shared_ptr<ThreadedSSLPrivateKey> WrapEvpPrivateKeyDer(const std::string& der)
{
    const unsigned char* at = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* end = at + der.size();
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &at, static_cast<long>(der.size()));
    EVP_PKEY* key = info ? EVP_PKCS82PKEY(info) : nullptr;
    PKCS8_PRIV_KEY_INFO_free(info);
    ERR_clear_error();
    // Parsing moves at past what it read, so bytes left after the key make the whole input fail.
    // Both free calls here accept null.
    if (key == nullptr || at != end) {
        LOG(ERROR) << "AcquirePrivateKey: EVP parse private key failed, pkey = " << (key != nullptr)
                   << ", CBS length = " << (end - at);
        EVP_PKEY_free(key);
        return nullptr;
    }
    auto wrapped = WrapSSLPlatformKey(std::make_unique<EvpPlatformKey>(key));
    if (!wrapped) LOG(ERROR) << "AcquirePrivateKey: ssl private key parse failed";
    return wrapped;
}

}  // namespace net
