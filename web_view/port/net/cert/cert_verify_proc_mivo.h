// The system certificate verifier: a trust store built per verification
// from the system bundle, the host's trust anchors and the user roots the
// platform's certificate manager holds; missing intermediates over AIA.
#ifndef WEB_VIEW_PORT_NET_CERT_CERT_VERIFY_PROC_MIVO_H
#define WEB_VIEW_PORT_NET_CERT_CERT_VERIFY_PROC_MIVO_H

#include <memory>
#include <string>
#include <vector>

#include "net/cert/cert_net_fetcher.h"
#include "net/cert/cert_verify_proc.h"

namespace net {

class CertVerifyProcMIVO : public CertVerifyProc {
public:
    explicit CertVerifyProcMIVO(std::shared_ptr<CertNetFetcher> fetcher) : fetcher_(std::move(fetcher)) {}
    bool SupportsAdditionalTrustAnchors() const override { return false; }

    // 0, an X509_V_ERR_* code of the leaf, or 1 for any other failure.
    static int VerifyChainAgainstTrustStore(const std::vector<std::string>& chain, const std::string& host,
                                            std::vector<std::string>* verified);
    // 0 or 20 (issuer unknown).
    static int TryVerifyWithAIAFetching(const std::vector<std::string>& chain, const std::string& host,
                                        CertNetFetcher* fetcher, std::vector<std::string>* verified);
    static bool VerifyFromMivoTrustManager(const std::vector<std::string>& chain, const std::string& host,
                                           CertNetFetcher* fetcher, CertVerifyResult* result);
    // The system bundle: "/etc/ssl/certs/cacert.pem" under the platform's
    // root prefix, else Debian's bundle.
    static std::string SystemBundlePath();

protected:
    int VerifyInternal(const X509Certificate& cert, const std::string& hostname, int flags,
                       CertVerifyResult* result) override;

private:
    std::shared_ptr<CertNetFetcher> fetcher_;
};

// True when the host's platform pins are met by one of the hashes, or the
// platform has none for it.
bool CheckPublicKeyPinsMivo(const std::string& host, const std::vector<HashValue>& hashes);

// The TLS client socket's handling of a verification result: the pin check
// after the verifier; a violation sets the pinned-key bit and gives
// ERR_SSL_PINNED_KEY_NOT_IN_CERT_CHAIN.
int CheckVerifiedChainPins(const std::string& host, int verify_result, CertVerifyResult* result);

}  // namespace net

#endif
