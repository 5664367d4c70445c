// Any PEM text: no certificates, or a chain whose every DER entry parses
// again, can be named-checked and hashed without a crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/cert/x509_certificate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string pem(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> chain = net::X509Certificate::DERChainFromPEM(pem);
    if (chain.empty()) return 0;
    std::shared_ptr<net::X509Certificate> cert = net::X509Certificate::CreateFromDERCertChain(chain);
    if (!cert) std::abort();  // what the PEM reader wrote must parse again
    cert->VerifyNameMatch("www.test.invalid");
    cert->VerifyNameMatch("127.0.0.1");
    net::HashValue hash;
    for (const std::string& der : chain) net::X509Certificate::SpkiHash(der, &hash);
    return 0;
}
