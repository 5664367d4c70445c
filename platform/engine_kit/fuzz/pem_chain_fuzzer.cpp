// Any PEM text: no certificates, or a chain whose every DER entry parses
// again, can be named-checked and hashed without a crash. The same bytes
// as a certificate list in each format: every certificate read is whole.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/logging.h"
#include "net/cert/x509_certificate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Bad input is logged at every call: lines would be most of the run.
    static const bool quiet = (logging::SetMinLogLevel(logging::LOGGING_FATAL), true);
    (void)quiet;
    std::string pem(reinterpret_cast<const char*>(data), size);
    for (int format : {1, 2, 4, 7}) {
        for (const auto& cert : net::X509Certificate::CreateCertificateListFromBytes(pem, format)) {
            if (!cert || cert->der_chain().size() != 1 || cert->cert_der().empty()) std::abort();
        }
    }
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
