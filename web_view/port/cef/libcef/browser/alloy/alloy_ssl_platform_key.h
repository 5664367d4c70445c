// Client-certificate keys the host hands over as a file: an OpenSSL key
// that signs in process.
#ifndef PORT_CEF_LIBCEF_BROWSER_ALLOY_ALLOY_SSL_PLATFORM_KEY_H
#define PORT_CEF_LIBCEF_BROWSER_ALLOY_ALLOY_SSL_PLATFORM_KEY_H

#include <memory>
#include <string>
#include <vector>

#include "net/ssl/ssl_private_key.h"

namespace net {

class EvpPlatformKey : public ThreadedSSLPrivateKeyDelegate {
public:
    // Takes the key's reference.
    explicit EvpPlatformKey(evp_pkey_st* key);
    ~EvpPlatformKey() override;
    EvpPlatformKey(const EvpPlatformKey&) = delete;
    EvpPlatformKey& operator=(const EvpPlatformKey&) = delete;

    std::string GetProviderName() override { return "EVP_PKEY"; }
    std::vector<uint16_t> GetAlgorithmPreferences() override;
    int Sign(uint16_t algorithm, const std::vector<uint8_t>& input, std::vector<uint8_t>* signature) override;

private:
    evp_pkey_st* key_;
};

// A PKCS #8 PrivateKeyInfo in DER that is all of der, as a threaded key;
// null (logged) otherwise.
std::shared_ptr<ThreadedSSLPrivateKey> WrapEvpPrivateKeyDer(const std::string& der);

}  // namespace net

#endif
