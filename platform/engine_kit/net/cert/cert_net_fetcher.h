// Fetches for certificate verification (the CA issuers of an AIA
// extension). The kit's own fetcher speaks plain HTTP/1.0 GET over TCP,
// the only scheme AIA URLs use; a platform can supply another.
#ifndef ENGINE_KIT_NET_CERT_CERT_NET_FETCHER_H
#define ENGINE_KIT_NET_CERT_CERT_NET_FETCHER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net {

class CertNetFetcher {
public:
    static constexpr int kDefaultTimeoutMs = 15000;
    static constexpr size_t kDefaultMaxBytes = 64 * 1024;
    virtual ~CertNetFetcher() = default;
    // Blocks until the body arrives; returns OK or a net error (bad URL,
    // unresolvable host, refused, timed out, not 200, too large).
    virtual int FetchCaIssuers(const std::string& url, int timeout_ms, size_t max_bytes, std::vector<uint8_t>* body) = 0;
};

class CertNetFetcherHttp : public CertNetFetcher {
public:
    int FetchCaIssuers(const std::string& url, int timeout_ms, size_t max_bytes, std::vector<uint8_t>* body) override;
};

}  // namespace net

#endif
