// A certificate and its intermediates, held as DER.
#ifndef ENGINE_KIT_NET_CERT_X509_CERTIFICATE_H
#define ENGINE_KIT_NET_CERT_X509_CERTIFICATE_H

#include <memory>
#include <string>
#include <vector>

#include "net/base/hash_value.h"

struct x509_st;  // OpenSSL's X509

namespace net {

class X509Certificate {
public:
    // Leaf first. Null (logged) when the list is empty or any entry is not
    // one DER certificate.
    static std::shared_ptr<X509Certificate> CreateFromDERCertChain(const std::vector<std::string>& der_chain);
    // Every certificate of a PEM text, in order; empty when there is none or
    // any block does not parse.
    static std::vector<std::string> DERChainFromPEM(const std::string& pem);

    // Formats for CreateCertificateListFromBytes, as bits.
    enum Format {
        FORMAT_SINGLE_CERTIFICATE = 1 << 0,  // one DER certificate, or one PEM block
        FORMAT_PEM_CERT_SEQUENCE = 1 << 1,   // PEM blocks, each one certificate
        FORMAT_PKCS7 = 1 << 2,               // PKCS #7 SignedData, DER or one PEM block
        FORMAT_AUTO = FORMAT_SINGLE_CERTIFICATE | FORMAT_PEM_CERT_SEQUENCE | FORMAT_PKCS7,
    };
    // Each certificate of data, in order, one object each (no
    // intermediates); empty (logged) when no allowed format parses. A PEM
    // sequence ends at its first block that is not a certificate.
    static std::vector<std::shared_ptr<X509Certificate>> CreateCertificateListFromBytes(const std::string& data,
                                                                                         int format);

    const std::string& cert_der() const { return chain_[0]; }
    std::vector<std::string> intermediates() const { return {chain_.begin() + 1, chain_.end()}; }
    const std::vector<std::string>& der_chain() const { return chain_; }
    // The subject's common name, or "".
    std::string subject_common_name() const;
    // Whether host (a name, or an IPv4/IPv6 literal) matches the leaf's
    // subject alternative names. The common name is never used, and a
    // wildcard covers exactly one whole leftmost label.
    bool VerifyNameMatch(const std::string& host) const;
    // SHA-256 of the SubjectPublicKeyInfo of one DER certificate.
    static bool SpkiHash(const std::string& der, HashValue* out);
    static bool SpkiHash(x509_st* cert, HashValue* out);

    // The parsed certificates (leaf first), owned by this object; read
    // only, so they may be used from any thread.
    x509_st* handle(size_t index) const { return parsed_[index].get(); }
    // From parsed certificates (each gets a reference of its own); null
    // when one cannot be encoded.
    static std::shared_ptr<X509Certificate> CreateFromHandles(const std::vector<x509_st*>& certs);

private:
    X509Certificate() = default;
    std::vector<std::string> chain_;
    std::vector<std::shared_ptr<x509_st>> parsed_;
};

}  // namespace net

#endif
