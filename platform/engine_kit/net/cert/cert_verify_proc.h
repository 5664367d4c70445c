// Certificate chain verification. The kit's own verifier checks the chain
// with OpenSSL against a CA bundle; a platform derives from CertVerifyProc
// and replaces VerifyInternal. Verify adds the host-name check and the
// status-to-error mapping around it.
#ifndef ENGINE_KIT_NET_CERT_CERT_VERIFY_PROC_H
#define ENGINE_KIT_NET_CERT_CERT_VERIFY_PROC_H

#include <memory>
#include <string>
#include <vector>

#include "net/base/hash_value.h"
#include "net/cert/cert_status_flags.h"
#include "net/cert/x509_certificate.h"

namespace net {

struct CertVerifyResult {
    CertStatus cert_status = 0;
    std::shared_ptr<X509Certificate> verified_cert;
    std::vector<HashValue> public_key_hashes;  // leaf first
    bool is_issued_by_known_root = false;
    void Reset() { *this = CertVerifyResult(); }
};

class CertVerifyProc {
public:
    virtual ~CertVerifyProc() = default;
    // Returns a net error (OK when no error bit is set) and fills result.
    // Thread safe: each call works on its own state.
    int Verify(const X509Certificate& cert, const std::string& hostname, int flags, CertVerifyResult* result);
    virtual bool SupportsAdditionalTrustAnchors() const { return false; }

protected:
    // Fills the chain part of the result (status bits, verified chain,
    // hashes, known root); returns a net error.
    virtual int VerifyInternal(const X509Certificate& cert, const std::string& hostname, int flags,
                               CertVerifyResult* result) = 0;
};

// The kit's own verifier. roots_file: PEM bundle of trust anchors.
class CertVerifyProcOpenSSL : public CertVerifyProc {
public:
    explicit CertVerifyProcOpenSSL(std::string roots_file = "/etc/ssl/certs/ca-certificates.crt");

protected:
    int VerifyInternal(const X509Certificate& cert, const std::string& hostname, int flags,
                       CertVerifyResult* result) override;

private:
    std::string roots_file_;
};

// Whether a SHA-256 SPKI hash belongs to a root of the system's bundle (the
// known-root table, read once).
bool IsKnownRoot(const HashValue& spki_hash);

}  // namespace net

#endif
