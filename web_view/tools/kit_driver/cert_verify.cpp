/*
 * Reads a PEM chain from disk, runs the kit's OpenSSL verifier over it for one host against the
 * given roots file, and turns the net error into an exit code.
 */
#include "tools/kit_driver/cert_verify.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "net/cert/cert_verify_proc.h"

namespace kit_driver {

int VerifyChain(const std::string& host, const std::string& chain_file, const std::string& roots_file)
{
    std::ifstream in(chain_file);
    std::stringstream pem;
    pem << in.rdbuf();
    std::shared_ptr<net::X509Certificate> chain =
        net::X509Certificate::CreateFromDERCertChain(net::X509Certificate::DERChainFromPEM(pem.str()));
    // `in` is tested after the read, so a file that did not open and one without a certificate
    // both end in 2.
    if (!in || !chain) {
        std::fprintf(stderr, "kit_driver: no certificate chain in %s\n", chain_file.c_str());
        return 2;
    }
    net::CertVerifyProcOpenSSL proc(roots_file);
    net::CertVerifyResult result;
    int error = proc.Verify(*chain, host, 0, &result);
    std::printf("verify %s: cert status 0x%x net error %d known root %d: %s\n", host.c_str(),
                static_cast<unsigned>(result.cert_status), error, result.is_issued_by_known_root ? 1 : 0,
                error == 0 ? "ok" : "FAILED");
    return error == 0 ? 0 : 1;
}

}  // namespace kit_driver
