// Client-certificate keys held by the platform certificate manager: the
// key never leaves it, each signature is asked of the adapter by URI.
#ifndef PORT_CEF_LIBCEF_BROWSER_ALLOY_ALLOY_SSL_PLATFORM_KEY_MIVO_H
#define PORT_CEF_LIBCEF_BROWSER_ALLOY_ALLOY_SSL_PLATFORM_KEY_MIVO_H

#include <string>
#include <vector>

#include "net/ssl/ssl_private_key.h"

namespace net {

class CertManagerPlatformKey : public ThreadedSSLPrivateKeyDelegate {
public:
    explicit CertManagerPlatformKey(std::string uri) : uri_(std::move(uri)) {}

    std::string GetProviderName() override { return "MIVO cert manager"; }
    std::vector<uint16_t> GetAlgorithmPreferences() override;
    // The adapter picks the padding itself: algorithm is not passed on.
    int Sign(uint16_t algorithm, const std::vector<uint8_t>& input, std::vector<uint8_t>* signature) override;

private:
    std::string uri_;
};

}  // namespace net

#endif
