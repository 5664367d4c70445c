/*
 * Verifies a certificate chain and reports the outcome both as status bits and as a single net
 * error. Verify runs the derived class's chain check, adds the host name check, and lets any error
 * bit decide the returned error. The OpenSSL check builds a path from the leaf through the
 * supplied intermediates to a root in its bundle, then records the built chain and its key hashes.
 * Each hash is also looked up in a process-wide table of system roots.
 */
#include "net/cert/cert_verify_proc.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "base/logging.h"

namespace net {
namespace {

// Groups OpenSSL's verification errors into status bits. An error not listed becomes
// CERT_STATUS_INVALID, so an unfamiliar failure is still a failure.
CertStatus StatusForOpenSSLError(int error)
{
    switch (error) {
        case X509_V_OK:
            return 0;
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return CERT_STATUS_DATE_INVALID;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_INVALID_CA:
        case X509_V_ERR_PATH_LENGTH_EXCEEDED:
            return CERT_STATUS_AUTHORITY_INVALID;
        case X509_V_ERR_CERT_REVOKED:
            return CERT_STATUS_REVOKED;
        case X509_V_ERR_PERMITTED_VIOLATION:
        case X509_V_ERR_EXCLUDED_VIOLATION:
            return CERT_STATUS_NAME_CONSTRAINT_VIOLATION;
        default:
            return CERT_STATUS_INVALID;
    }
}

// The pointers are borrowed from cert and must not be freed or outlive it.
std::vector<x509_st*> HandlesOf(const X509Certificate& cert)
{
    std::vector<x509_st*> out;
    for (size_t i = 0; i < cert.der_chain().size(); ++i) out.push_back(cert.handle(i));
    return out;
}

}  // namespace

bool IsKnownRoot(const HashValue& spki_hash)
{
    static std::once_flag once;
    static std::set<HashValue>* roots = nullptr;
    std::call_once(once, [] {
        // Never freed, so lookups stay valid while the process exits. If the bundle cannot be read
        // or parsed the set stays empty, and no hash counts as known for the rest of the process.
        roots = new std::set<HashValue>();
        std::ifstream in("/etc/ssl/certs/ca-certificates.crt");
        std::stringstream text;
        text << in.rdbuf();
        for (const std::string& der : X509Certificate::DERChainFromPEM(text.str())) {
            HashValue h;
            if (X509Certificate::SpkiHash(der, &h)) roots->insert(h);
        }
    });
    return roots->count(spki_hash) != 0;
}

int CertVerifyProc::Verify(const X509Certificate& cert, const std::string& hostname, int flags,
                           CertVerifyResult* result)
{
    result->Reset();
    int rv = VerifyInternal(cert, hostname, flags, result);
    // Falls back to the chain as presented, so a non-null verified_cert is no sign of success.
    if (!result->verified_cert) result->verified_cert = X509Certificate::CreateFromHandles(HandlesOf(cert));
    if (!cert.VerifyNameMatch(hostname)) {
        result->cert_status |= CERT_STATUS_COMMON_NAME_INVALID;
    }
    // Bits override rv. An expired certificate with the wrong name has status 2 | 1 = 3, and the
    // mapping tests the name first, giving ERR_CERT_COMMON_NAME_INVALID. Without error bits, a
    // failure code from VerifyInternal still gets through.
    if (IsCertStatusError(result->cert_status)) return MapCertStatusToNetError(result->cert_status);
    return rv;
}

CertVerifyProcOpenSSL::CertVerifyProcOpenSSL(std::string roots_file) : roots_file_(std::move(roots_file)) {}

int CertVerifyProcOpenSSL::VerifyInternal(const X509Certificate& cert, const std::string& /*hostname*/,
                                          int /*flags*/, CertVerifyResult* result)
{
    const std::vector<std::string>& chain = cert.der_chain();
    X509_STORE* store = X509_STORE_new();
    X509* leaf = cert.handle(0);
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    int rv = OK;
    if (!store || !leaf || !untrusted || !ctx || X509_STORE_load_file(store, roots_file_.c_str()) != 1) {
        LOG(ERROR) << "cannot set up certificate verification (roots " << roots_file_ << ")";
        // Verify maps this bit to ERR_CERT_INVALID, so its callers see that and not the ERR_FAILED
        // set below.
        result->cert_status |= CERT_STATUS_INVALID;
        rv = ERR_FAILED;
    }
    // Starts at 1 because the leaf is handed to OpenSSL separately. These certificates only help
    // to build the path; they are not trust anchors.
    for (size_t i = 1; rv == OK && i < chain.size(); ++i) {
        if (!sk_X509_push(untrusted, cert.handle(i))) {
            result->cert_status |= CERT_STATUS_INVALID;
            rv = ERR_CERT_INVALID;
        }
    }
    if (rv == OK && X509_STORE_CTX_init(ctx, store, leaf, untrusted) == 1) {
        int ok = X509_verify_cert(ctx);
        int error = ok == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx);
        // A failure that carries no error code would otherwise map to status 0 and pass as
        // success.
        if (ok != 1 && error == X509_V_OK) error = X509_V_ERR_UNSPECIFIED;
        result->cert_status |= StatusForOpenSSLError(error);
        // Borrowed from ctx, so it has to be used before ctx is freed; CreateFromHandles takes
        // references of its own.
        STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(ctx);
        if (ok == 1 && built) {
            std::vector<X509*> verified;
            for (int i = 0; i < sk_X509_num(built); ++i) verified.push_back(sk_X509_value(built, i));
            result->verified_cert = X509Certificate::CreateFromHandles(verified);
            if (!result->verified_cert) result->cert_status |= CERT_STATUS_INVALID;
            for (X509* x : verified) {
                HashValue h;
                // A certificate without a hash would leave a gap in public_key_hashes, so it makes
                // the result invalid.
                if (!X509Certificate::SpkiHash(x, &h)) {
                    result->cert_status |= CERT_STATUS_INVALID;
                    continue;
                }
                result->public_key_hashes.push_back(h);
                if (!result->is_issued_by_known_root && IsKnownRoot(h)) result->is_issued_by_known_root = true;
            }
        }
        rv = MapCertStatusToNetError(result->cert_status);
    } else if (rv == OK) {
        result->cert_status |= CERT_STATUS_INVALID;
        rv = ERR_CERT_INVALID;
    }
    // Every path comes through here. OpenSSL's error queue belongs to the thread, and entries left
    // in it could mislead a later call.
    ERR_clear_error();
    X509_STORE_CTX_free(ctx);
    sk_X509_free(untrusted);  // the certificates belong to cert
    X509_STORE_free(store);
    return rv;
}

}  // namespace net
