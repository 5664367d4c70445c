/*
 * Signs by passing the URI and the input to the platform's certificate adapter, which is fetched
 * anew for each signature. The object itself keeps nothing but the URI.
 */
#include "port/cef/libcef/browser/alloy/alloy_ssl_platform_key_mivo.h"

#include "base/logging.h"
#include "cert_mgr_adapter.h"
#include "mivo_adapter_helper.h"
#include "net/base/net_errors.h"

namespace net {
namespace {

// Serves both as the length of the buffer and as the size told to the adapter, so the two cannot
// drift apart.
constexpr uint32_t kSignatureSize = 256;

}  // namespace

std::vector<uint16_t> CertManagerPlatformKey::GetAlgorithmPreferences()
{
    // A fixed list in order of preference, PKCS #1 before PSS; the key itself is not asked.
    return {SSL_SIGN_RSA_PKCS1_SHA256,    SSL_SIGN_RSA_PKCS1_SHA384,    SSL_SIGN_RSA_PKCS1_SHA512,
            SSL_SIGN_RSA_PKCS1_SHA1,      SSL_SIGN_RSA_PSS_RSAE_SHA256, SSL_SIGN_RSA_PSS_RSAE_SHA384,
            SSL_SIGN_RSA_PSS_RSAE_SHA512};
}

int CertManagerPlatformKey::Sign(uint16_t, const std::vector<uint8_t>& input, std::vector<uint8_t>* signature)
{
    std::vector<uint8_t> uri(uri_.begin(), uri_.end());
    // The adapter takes the URI without a length, so it must end in a zero byte.
    uri.push_back(0);
    auto adapter = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetRootCertDataAdapter();
    if (!adapter) {
        LOG(ERROR) << "MIVO cert manager sign failed, root cert data adapter is null";
        return ERR_SSL_CLIENT_AUTH_SIGNATURE_FAILED;
    }
    signature->assign(kSignatureSize, 0);
    int32_t ret = adapter->Sign(uri.data(), input.data(), static_cast<uint32_t>(input.size()), signature->data(),
                                kSignatureSize);
    if (ret != 0) {
        LOG(ERROR) << "MIVO cert manager sign failed, ret = " << ret;
        // Leaves no zero-filled or half-written buffer that a caller could take for a signature.
        signature->clear();
        return ERR_SSL_CLIENT_AUTH_SIGNATURE_FAILED;
    }
    return OK;
}

}  // namespace net
