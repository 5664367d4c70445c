/*
 * Checks a server's DER chain, leaf first, with OpenSSL and reports the outcome as status bits, a
 * verified chain and its key hashes. VerifyInternal calls VerifyFromMivoTrustManager, which runs
 * VerifyChainAgainstTrustStore and, only when an issuer is missing, TryVerifyWithAIAFetching; that
 * one downloads issuers and runs the trust store check again on the longer list. Each run builds a
 * new X509_STORE, so no trust carries over from one run to the next. CheckVerifiedChainPins works
 * on the hashes and so comes after the verification.
 */
#include "port/net/cert/cert_verify_proc_mivo.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/logging.h"
#include "cert_mgr_adapter.h"
#include "include/cef_command_line.h"
#include "mivo_adapter_helper.h"

namespace net {

namespace {

// Travels in the same int as the X509_V_ERR_* codes; VerifyFromMivoTrustManager answers false for
// it instead of setting a status bit.
constexpr int kStatusFailed = 1;
constexpr int kMaxAiaFetches = 5;
constexpr int kMinApiVersionForUserRoots = 10;

// These deleters let the functions below return early from any step without leaking the OpenSSL
// object.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct ContextFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr ParseDer(const std::string& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_X509 moves p past the bytes it read: a 1000-byte certificate in a 1002-byte string
    // leaves p two short of the end, and the result is null. Errors stay in OpenSSL's queue for
    // the caller to read and clear.
    X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    // Trailing bytes make it not one certificate.
    if (x && p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) x.reset();
    return x;
}

std::string ErrorText()
{
    // Peeking leaves the error queued, so the caller clears the queue after logging.
    unsigned long e = ERR_peek_last_error();
    const char* reason = e ? ERR_reason_error_string(e) : nullptr;
    return reason ? reason : "unknown";
}

// "user-api-version" as a decimal integer; -1 when absent or not a number.
int ApiVersion(bool* present)
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    *present = command_line && command_line->HasSwitch("user-api-version");
    if (!*present) return -1;
    std::string text = command_line->GetSwitchValue("user-api-version").ToString();
    // Nine digits at most keep the value inside an int: 999999999 fits, while ten digits could
    // overflow atoi. The -1 lies below kMinApiVersionForUserRoots, so an unreadable version leaves
    // out host anchors and user roots.
    if (text.empty() || text.size() > 9) return -1;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
    }
    return std::atoi(text.c_str());
}

std::unique_ptr<MIVO::Pexa::CertManagerAdapter> CertAdapter()
{
    return MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetRootCertDataAdapter();
}

X509Ptr UserRootFromPem(const uint8_t* buffer, size_t size, uint32_t index)
{
    // The PEM text ends at its NUL, and never past the buffer.
    size_t length = strnlen(reinterpret_cast<const char*>(buffer), size);
    BIO* bio = BIO_new_mem_buf(buffer, static_cast<int>(length));
    if (!bio) {
        LOG(ERROR) << "Create x509 from PEM, BIO new memory buffer failed";
        LOG(ERROR) << "Get cert info from cert manager, user cert pem convert to X509 failed, user cert count = "
                   << index;
        return nullptr;
    }
    X509Ptr x(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (!x) {
        LOG(ERROR) << "Create x509 from PEM, x509 is null";
        LOG(ERROR) << "Get cert info from cert manager, user cert pem convert to X509 failed, user cert count = "
                   << index;
    }
    return x;
}

// Sets failed only when there is no buffer, which a reported size of 0 also causes, and the caller
// then gives up the verification. A single root that can't be read or added is logged and skipped,
// and the others still count.
void AddUserRoots(X509_STORE* store, MIVO::Pexa::CertManagerAdapter* adapter, bool* failed)
{
    uint32_t size = adapter->GetCertBufferSize();
    std::unique_ptr<uint8_t[]> buffer(size ? new (std::nothrow) uint8_t[size] : nullptr);
    if (!buffer) {
        LOG(ERROR) << "Get cert info from cert manager, malloc cert store failed";
        *failed = true;
        return;
    }
    uint32_t count = adapter->GetUserRootCertCount();
    for (uint32_t i = 0; i < count; ++i) {
        // The buffer is reused for each root; zeroing it keeps the tail of a longer earlier
        // certificate from following a shorter one. It also gives PEM text its closing NUL, and an
        // entry that was not filled in starts with 0 and ends in the format error branch.
        std::memset(buffer.get(), 0, size);
        adapter->GetUserRootCertAt(i, buffer.get());
        X509Ptr x;
        // PEM text opens with dashes, and 0x30 is the ASN.1 SEQUENCE tag that opens a DER
        // certificate.
        if (buffer[0] == '-') {
            x = UserRootFromPem(buffer.get(), size, i);
        } else if (buffer[0] == 0x30) {
            const unsigned char* p = buffer.get();
            // The size is that of the whole buffer, not of the certificate. d2i_X509 takes the
            // real length from the DER header, so the zeros after it do no harm here; ParseDer
            // would refuse them.
            x.reset(d2i_X509(nullptr, &p, static_cast<long>(size)));
            if (!x) LOG(ERROR) << "Get cert info from cert manager, user cert der convert to X509 failed, user cert count = " << i;
        } else {
            LOG(ERROR) << "Get cert info from cert manager, cert format error, user cert count = " << i;
            continue;
        }
        ERR_clear_error();
        if (!x) continue;
        // The store takes its own reference, so x can release its one at the end of the round.
        int ret = X509_STORE_add_cert(store, x.get());
        if (ret != 1) {
            LOG(ERROR) << "Get cert info from cert manager, add user cert to X509 store failed, ret = " << ret
                       << ", user cert count = " << i;
            ERR_clear_error();
        }
    }
}

// Failures here are only logged: the verification goes on with the system bundle and the user
// roots.
void AddHostAnchors(X509_STORE* store, const std::string& host)
{
    std::unique_ptr<MIVO::Pexa::CertManagerAdapter> adapter = CertAdapter();
    if (!adapter) {
        LOG(ERROR) << "Get cert info from cert manager, root cert data adapter is null";
        return;
    }
    // A hash directory lookup reads no certificate now. During verification it searches the added
    // directories for files named after the hash of the wanted issuer's name.
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
    if (!lookup) {
        LOG(ERROR) << "Create X509 LOOKUP failed";
        return;
    }
    std::vector<std::string> paths;
    if (!adapter->GetTrustAnchorsForHostName(host, paths)) {
        LOG(ERROR) << "GetTrustAnchorsForHostName host:" << host << " failed.";
        return;
    }
    for (const std::string& path : paths) {
        int ret = X509_LOOKUP_add_dir(lookup, path.c_str(), X509_FILETYPE_PEM);
        if (ret != 1) {
            LOG(WARNING) << "Add app cert failed, path:" << path << " ret:" << ret;
            ERR_clear_error();
        }
    }
}

// 0 when the certificate verifies against the store, else the verifier's
// code (1 when it gives none); the built chain when asked.
int VerifyOne(X509_STORE* store, X509* cert, STACK_OF(X509)* untrusted, std::string* error_text,
              std::vector<X509*>* built)
{
    std::unique_ptr<X509_STORE_CTX, ContextFree> ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store, cert, untrusted) != 1) {
        LOG(ERROR) << "Create certificate store context function failed";
        return kStatusFailed;
    }
    if (X509_verify_cert(ctx.get()) == 1) {
        // Only the leaf's verification asks for the chain; the intermediates pass null.
        if (built) {
            STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
            for (int i = 0; chain && i < sk_X509_num(chain); ++i) {
                X509* c = sk_X509_value(chain, i);
                // The context owns the chain and frees it on return, so each certificate gets an
                // extra reference, which the caller must release.
                X509_up_ref(c);
                built->push_back(c);
            }
        }
        return 0;
    }
    int code = X509_STORE_CTX_get_error(ctx.get());
    if (error_text) *error_text = X509_verify_cert_error_string(code);
    // Guards against a failure that carries code 0, which the callers would take for success.
    return code ? code : kStatusFailed;
}

bool ToDer(X509* cert, std::string* out)
{
    // The first call only measures. The second writes through p and advances it, so buffer keeps
    // the start for the copy and the free.
    int length = i2d_X509(cert, nullptr);
    if (length <= 0) {
        LOG(ERROR) << "I2d_X509 get cert length, cert length is less than or equal to 0";
        return false;
    }
    unsigned char* buffer = static_cast<unsigned char*>(OPENSSL_malloc(static_cast<size_t>(length)));
    if (!buffer) {
        LOG(ERROR) << "OPENSSL_malloc failed";
        return false;
    }
    unsigned char* p = buffer;
    i2d_X509(cert, &p);
    out->assign(reinterpret_cast<char*>(buffer), static_cast<size_t>(length));
    OPENSSL_free(buffer);
    return true;
}

std::vector<std::string> CaIssuerUrls(X509* cert)
{
    std::vector<std::string> urls;
    AUTHORITY_INFO_ACCESS* aia =
        static_cast<AUTHORITY_INFO_ACCESS*>(X509_get_ext_d2i(cert, NID_info_access, nullptr, nullptr));
    // Null when the certificate has no such extension or it can't be parsed; both give an empty
    // list.
    if (!aia) return urls;
    for (int i = 0; i < sk_ACCESS_DESCRIPTION_num(aia); ++i) {
        ACCESS_DESCRIPTION* d = sk_ACCESS_DESCRIPTION_value(aia, i);
        // Other access methods, such as OCSP, and locations that are not URIs are passed over.
        if (OBJ_obj2nid(d->method) != NID_ad_ca_issuers || d->location->type != GEN_URI) continue;
        const ASN1_IA5STRING* uri = d->location->d.uniformResourceIdentifier;
        // Copied with the explicit length, since an ASN.1 string is not defined by a closing NUL,
        // and because the strings go away with aia below.
        urls.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                          static_cast<size_t>(ASN1_STRING_length(uri)));
    }
    AUTHORITY_INFO_ACCESS_free(aia);
    return urls;
}

// The certificate whose issuer is missing from the list, walking up from
// start; null when the chain ends in a self-issued one or loops.
X509* ChainTop(const std::vector<X509Ptr>& list, X509* start)
{
    // Issuers are matched by name alone, without a signature check, and the first match in the
    // list wins. With {leaf, A}, where A issued the leaf and R issued A, the walk goes from leaf
    // to A, finds no R and returns A. The result belongs to the list and stays valid when the list
    // grows, because the vector moves the owning pointers and not the certificates.
    std::vector<X509*> visited = {start};
    X509* current = start;
    for (;;) {
        X509* issuer = nullptr;
        for (const X509Ptr& c : list) {
            if (X509_NAME_cmp(X509_get_subject_name(c.get()), X509_get_issuer_name(current)) == 0) {
                issuer = c.get();
                break;
            }
        }
        if (!issuer) return current;
        bool self_issued = X509_NAME_cmp(X509_get_subject_name(issuer), X509_get_issuer_name(issuer)) == 0;
        // The visited test ends the walk when two certificates name each other as issuer, which
        // would otherwise run forever.
        if (self_issued || std::find(visited.begin(), visited.end(), issuer) != visited.end()) return nullptr;
        visited.push_back(issuer);
        current = issuer;
    }
}

bool ValidHttpUrl(const std::string& url)
{
    return (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) && url.size() > 8 &&
           url.find_first_of(" \r\n\t") == std::string::npos;
}

}  // namespace

std::string CertVerifyProcMIVO::SystemBundlePath()
{
    const char* root = std::getenv("MIVO_WEB_ADAPTER_ROOT");
    std::string path = std::string(root ? root : "") + "/etc/ssl/certs/cacert.pem";
    struct stat status {};
    // Only a regular file counts, or a link to one. The fallback path is returned without a test;
    // if it can't be loaded, the verification fails with 1.
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return path;
    return "/etc/ssl/certs/ca-certificates.crt";
}

// The chain holds DER certificates with the leaf at index 0, and one that can't be parsed fails
// the whole call. On success verified is replaced by the built chain, leaf first; when the leaf
// doesn't verify it is left as it was.
int CertVerifyProcMIVO::VerifyChainAgainstTrustStore(const std::vector<std::string>& chain, const std::string& host,
                                                     std::vector<std::string>* verified)
{
    if (chain.empty()) {
        LOG(ERROR) << "Total number of server certificate is error";
        return kStatusFailed;
    }
    std::vector<X509Ptr> certs;
    for (size_t i = 0; i < chain.size(); ++i) {
        X509Ptr x = ParseDer(chain[i]);
        if (!x) {
            LOG(ERROR) << "Server certificate DEREncoded converted to X509 error, Reason: " << ErrorText()
                       << "\nTotal number of server certificate: " << chain.size() << "\nError certificate count:" << i;
            ERR_clear_error();
            return kStatusFailed;
        }
        certs.push_back(std::move(x));
    }
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store) {
        LOG(ERROR) << "Create X509 certificate store failed";
        return kStatusFailed;
    }
    // Lets a chain end at any certificate in the store, not just a self-signed one, so an
    // intermediate added below can serve as the end of the chain.
    X509_VERIFY_PARAM_set_flags(X509_STORE_get0_param(store.get()), X509_V_FLAG_PARTIAL_CHAIN);
    X509_LOOKUP* file = X509_STORE_add_lookup(store.get(), X509_LOOKUP_file());
    if (!file) {
        LOG(ERROR) << "Create X509 LOOKUP failed";
        return kStatusFailed;
    }
    if (X509_load_cert_file(file, SystemBundlePath().c_str(), X509_FILETYPE_PEM) <= 0) {
        LOG(ERROR) << "Root certificate number is 0";
        ERR_clear_error();
        return kStatusFailed;
    }
    bool present = false;
    int api_version = ApiVersion(&present);
    if (!present) LOG(ERROR) << "kMivoAppApiVersion not exist";
    if (api_version >= kMinApiVersionForUserRoots) {
        std::unique_ptr<MIVO::Pexa::CertManagerAdapter> adapter = CertAdapter();
        if (!adapter) {
            LOG(ERROR) << "Get cert info from cert manager, root cert data adapter is null";
            return kStatusFailed;
        }
        AddHostAnchors(store.get(), host);
        bool failed = false;
        AddUserRoots(store.get(), adapter.get(), &failed);
        if (failed) return kStatusFailed;
    }
    // Intermediates from the top down; each enters the store only once it
    // verified, and the first that fails after one did ends the walk.
    bool added = false;
    // The order matters because VerifyOne gets no untrusted list, so an issuer is found only in
    // the store. With indices 3, 2, 1: if 3 fails it is skipped, 2 verifies and is added, then 1
    // can verify against 2. A single certificate starts at i = 0 and skips the loop, and the empty
    // chain refused above would make size() - 1 wrap around.
    for (size_t i = certs.size() - 1; i >= 1; --i) {
        std::string text;
        int code = VerifyOne(store.get(), certs[i].get(), nullptr, &text, nullptr);
        if (code != 0) {
            LOG(ERROR) << "Certificate verify error: " << code << ", Certificate verify info: " << text;
            if (added) break;
            continue;
        }
        X509_STORE_add_cert(store.get(), certs[i].get());
        ERR_clear_error();
        added = true;
    }
    std::string text;
    std::vector<X509*> built;
    int code = VerifyOne(store.get(), certs[0].get(), nullptr, &text, &built);
    std::vector<X509Ptr> owned;
    // Takes over the references VerifyOne added, so they are released on every return below.
    for (X509* c : built) owned.emplace_back(c);
    if (code != 0) {
        LOG(ERROR) << "Certificate verify error: " << code << ", Certificate verify info: " << text
                   << ", Total number of server certificate: " << chain.size();
        return code;
    }
    verified->clear();
    for (const X509Ptr& c : owned) {
        std::string der;
        if (!ToDer(c.get(), &der)) {
            LOG(ERROR) << "Get verified chain failed";
            verified->clear();
            return kStatusFailed;
        }
        verified->push_back(std::move(der));
    }
    return 0;
}

// Gives the same issuer-unknown code for whatever stops it, even when a retry failed for another
// reason, such as an expired certificate.
int CertVerifyProcMIVO::TryVerifyWithAIAFetching(const std::vector<std::string>& chain, const std::string& host,
                                                 CertNetFetcher* fetcher, std::vector<std::string>* verified)
{
    const int kIssuerUnknown = X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY;
    if (!fetcher) return kIssuerUnknown;
    std::vector<X509Ptr> list;
    for (const std::string& der : chain) {
        X509Ptr x = ParseDer(der);
        if (!x) {
            LOG(ERROR) << "TryVerifyWithAIAFetching: Parse cert error";
            ERR_clear_error();
            return kIssuerUnknown;
        }
        list.push_back(std::move(x));
    }
    if (list.empty()) {
        LOG(ERROR) << "TryVerifyWithAIAFetching: Parse cert number is 0";
        return kIssuerUnknown;
    }
    X509* top = ChainTop(list, list[0].get());
    if (!top) {
        LOG(ERROR) << "TryVerifyWithAIAFetching: Cert chain is full, do not attempt AIA fetche";
        return kIssuerUnknown;
    }
    // Counts over all rounds and is not reset when the walk moves up. URLs turned down as invalid
    // count too, and the sixth one ends the search.
    int fetches = 0;
    for (;;) {
        std::vector<std::string> urls = CaIssuerUrls(top);
        if (urls.empty()) {
            LOG(ERROR) << "TryVerifyWithAIAFetching: Cert do not have an AIA URL";
            return kIssuerUnknown;
        }
        for (const std::string& url : urls) {
            if (++fetches > kMaxAiaFetches) {
                LOG(ERROR) << "TryVerifyWithAIAFetching: Reach the maximum count of AIA fetche cert";
                return kIssuerUnknown;
            }
            if (!ValidHttpUrl(url)) {
                LOG(ERROR) << "PerformAIAFetchAndAddResultToVector: URL is invalied";
                continue;
            }
            std::vector<uint8_t> body;
            int rv = fetcher->FetchCaIssuers(url, CertNetFetcher::kDefaultTimeoutMs, CertNetFetcher::kDefaultMaxBytes,
                                             &body);
            if (rv != OK) {
                LOG(ERROR) << "PerformAIAFetchAndAddResultToVector: Wait for result failed, uri: " << url;
                continue;
            }
            X509Ptr fetched = ParseDer(std::string(body.begin(), body.end()));
            if (!fetched) {
                LOG(ERROR) << "TryVerifyWithAIAFetching: Parse cert error";
                ERR_clear_error();
                continue;
            }
            // Appended at the end because the trust store check starts with the last certificate.
            // For {leaf} whose URL gives A, the retry tests A and then the leaf; if A's issuer is
            // missing too, top becomes A, its URL gives B, and {leaf, A, B} is tested from B down.
            // A certificate that didn't help stays in the list.
            list.push_back(std::move(fetched));
            std::vector<std::string> ders;
            for (const X509Ptr& c : list) {
                std::string der;
                if (ToDer(c.get(), &der)) ders.push_back(std::move(der));
            }
            if (VerifyChainAgainstTrustStore(ders, host, verified) == 0) return 0;
        }
        X509* next = ChainTop(list, top);
        // Null means the walk met a self-issued certificate or a loop; an unchanged top means that
        // no download supplied its issuer. Another round would have nothing new to fetch in either
        // case.
        if (!next || next == top) {
            LOG(ERROR) << "TryVerifyWithAIAFetching: No need continue to attempt AIA fetche cert";
            return kIssuerUnknown;
        }
        top = next;
    }
}

// Returns false only for the general failure. Other verifier errors return true with a bit added
// to cert_status, so the caller must look at the status as well.
bool CertVerifyProcMIVO::VerifyFromMivoTrustManager(const std::vector<std::string>& chain, const std::string& host,
                                                    CertNetFetcher* fetcher, CertVerifyResult* result)
{
    result->is_issued_by_known_root = false;
    std::vector<std::string> verified;
    int status = VerifyChainAgainstTrustStore(chain, host, &verified);
    if (status == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY) {
        LOG(INFO) << "VerifyFromMivoTrustManager: Cert is not trusted, try AIA fetche";
        status = TryVerifyWithAIAFetching(chain, host, fetcher, &verified);
    }
    switch (status) {
        case 0:
            break;
        case kStatusFailed:
            return false;
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_CERT_HAS_EXPIRED:
            result->cert_status |= CERT_STATUS_DATE_INVALID;
            break;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            result->cert_status |= CERT_STATUS_SELF_SIGNED_LEAF;
            break;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
            result->cert_status |= CERT_STATUS_AUTHORITY_INVALID;
            break;
        default:
            result->cert_status |= CERT_STATUS_INVALID;
            break;
    }
    // Filled only when the verification succeeded, so after an error verified_cert and the hashes
    // are left untouched.
    if (!verified.empty()) {
        result->verified_cert = X509Certificate::CreateFromDERCertChain(verified);
        if (!result->verified_cert) {
            LOG(ERROR) << "VerifyFromMivoTrustManager: Verified cert create from der cert chain failed";
            result->cert_status |= CERT_STATUS_INVALID;
        }
    }
    // Goes from the anchor end to the leaf and stops asking IsKnownRoot after the first hit. For
    // {leaf, A, R} the hashes are pushed as R, A, leaf, and the reversal below puts them back leaf
    // first. It reverses the whole vector, so that order relies on public_key_hashes being empty
    // on entry.
    for (auto it = verified.rbegin(); it != verified.rend(); ++it) {
        HashValue hash;
        if (!X509Certificate::SpkiHash(*it, &hash)) {
            LOG(ERROR) << "VerifyFromMivoTrustManager: Extract SPKI from der cert failed";
            result->cert_status |= CERT_STATUS_INVALID;
            continue;
        }
        result->public_key_hashes.push_back(hash);
        if (!result->is_issued_by_known_root) result->is_issued_by_known_root = IsKnownRoot(hash);
    }
    std::reverse(result->public_key_hashes.begin(), result->public_key_hashes.end());
    return true;
}

int CertVerifyProcMIVO::VerifyInternal(const X509Certificate& cert, const std::string& hostname, int,
                                       CertVerifyResult* result)
{
    if (!VerifyFromMivoTrustManager(cert.der_chain(), hostname, fetcher_.get(), result)) {
        LOG(ERROR) << "VerifyInternal: Trust manager verify cert failed";
        // No status bit goes with this error; the other failures get their net error from the
        // bits.
        return ERR_FAILED;
    }
    return IsCertStatusError(result->cert_status) ? MapCertStatusToNetError(result->cert_status) : OK;
}

int CheckVerifiedChainPins(const std::string& host, int verify_result, CertVerifyResult* result)
{
    // When the pins are met the verifier's result passes through, errors included. A violation
    // replaces it, even if it was already an error.
    if (CheckPublicKeyPinsMivo(host, result->public_key_hashes)) return verify_result;
    result->cert_status |= CERT_STATUS_PINNED_KEY_MISSING;
    return ERR_SSL_PINNED_KEY_NOT_IN_CERT_CHAIN;
}

}  // namespace net
