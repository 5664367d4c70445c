/*
 * Parses certificates from DER, PEM and PKCS #7 and answers questions about the leaf's names and
 * key. A certificate object keeps two parallel lists, the DER bytes and the parsed OpenSSL
 * objects, filled together by the two factory functions, which refuse an empty chain. That is why
 * the leaf at index 0 can be read without a check. The byte-list entry point first reduces its
 * input to DER strings and then builds one object from each. Parsing helpers clear OpenSSL's
 * per-thread error queue before they return.
 */
#include "net/cert/x509_certificate.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>

#include "base/logging.h"

namespace net {
namespace {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using ScopedX509 = std::unique_ptr<X509, X509Free>;

// Null unless der is exactly one certificate. d2i_X509 moves p past what it consumed, which is how
// leftover bytes are noticed.
ScopedX509 ParseDer(const std::string& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    ScopedX509 x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    // Trailing bytes mean this was not exactly one certificate.
    if (x && p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) x.reset();
    ERR_clear_error();
    return x;
}

// The certificates of a DER PKCS #7 SignedData that is all of der.
std::vector<std::string> Pkcs7Certificates(const std::string& der)
{
    std::vector<std::string> out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
    bool whole = p7 && p == reinterpret_cast<const unsigned char*>(der.data()) + der.size();
    // Stays null for input that is damaged, has trailing bytes or is not SignedData; the loop is
    // then skipped and the result is empty.
    STACK_OF(X509)* certs = whole && PKCS7_type_is_signed(p7) && p7->d.sign ? p7->d.sign->cert : nullptr;
    for (int i = 0; certs && i < sk_X509_num(certs); ++i) {
        unsigned char* buf = nullptr;
        // With buf null, i2d_X509 allocates the output itself, so each round has to free it.
        int n = i2d_X509(sk_X509_value(certs, i), &buf);
        if (n > 0) out.emplace_back(reinterpret_cast<char*>(buf), n);
        OPENSSL_free(buf);
    }
    PKCS7_free(p7);
    ERR_clear_error();
    return out;
}

struct PemBlock {
    std::string name;
    std::string der;
};

// Every PEM block of text, decoded; stops at the first that is damaged.
std::vector<PemBlock> PemBlocks(const std::string& text)
{
    std::vector<PemBlock> blocks;
    // The BIO reads text in place without copying it. Callers cap the size at 16 MiB, so the cast
    // to int cannot overflow.
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long len = 0;
        if (!bio || PEM_read_bio(bio, &name, &header, &data, &len) != 1) break;
        blocks.push_back({name, std::string(reinterpret_cast<char*>(data), static_cast<size_t>(len))});
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
    BIO_free(bio);
    ERR_clear_error();
    return blocks;
}

// Tries PEM first and raw DER only if no PEM block was found. With FORMAT_AUTO, the blocks
// certificate, certificate, private key give two entries, because the key ends the loop. A PKCS7
// block counts only in first place.
std::vector<std::string> DerListFromBytes(const std::string& data, int format)
{
    std::vector<std::string> ders;
    std::vector<PemBlock> blocks = PemBlocks(data);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const PemBlock& block = blocks[i];
        // The label alone is not enough; the contents must also parse as one certificate.
        bool is_cert = (block.name == "CERTIFICATE" || block.name == "X509 CERTIFICATE") && ParseDer(block.der);
        if (is_cert && (format & X509Certificate::FORMAT_PEM_CERT_SEQUENCE)) {
            ders.push_back(block.der);
            continue;
        }
        // Reached only when sequences are not allowed: the first block is the answer and later
        // ones are ignored.
        if (i == 0 && is_cert && (format & X509Certificate::FORMAT_SINGLE_CERTIFICATE)) return {block.der};
        if (i == 0 && block.name == "PKCS7" && (format & X509Certificate::FORMAT_PKCS7)) {
            return Pkcs7Certificates(block.der);
        }
        break;
    }
    // Text that held PEM blocks is never retried as DER, even when none of them was usable.
    if (!ders.empty() || !blocks.empty()) return ders;
    // A single certificate is tried before PKCS #7; both parsers insist on using up all of data.
    if ((format & X509Certificate::FORMAT_SINGLE_CERTIFICATE) && ParseDer(data)) return {data};
    if (format & X509Certificate::FORMAT_PKCS7) return Pkcs7Certificates(data);
    return {};
}

}  // namespace

std::vector<std::shared_ptr<X509Certificate>> X509Certificate::CreateCertificateListFromBytes(const std::string& data,
                                                                                              int format)
{
    std::vector<std::shared_ptr<X509Certificate>> list;
    // 1u << 24 is 16777216 bytes. The limit also keeps the sizes passed to OpenSSL within int and
    // long.
    if (data.size() > (1u << 24)) {
        LOG(ERROR) << "certificate list of " << data.size() << " bytes is too large";
        return list;
    }
    for (const std::string& der : DerListFromBytes(data, format)) {
        if (auto cert = CreateFromDERCertChain({der})) list.push_back(std::move(cert));
    }
    if (list.empty()) LOG(ERROR) << "no certificate in " << data.size() << " bytes of format " << format;
    return list;
}

std::shared_ptr<X509Certificate> X509Certificate::CreateFromDERCertChain(const std::vector<std::string>& der_chain)
{
    if (der_chain.empty()) {
        LOG(ERROR) << "certificate chain is empty";
        return nullptr;
    }
    std::shared_ptr<X509Certificate> cert(new X509Certificate());
    // All or nothing: one bad entry drops the whole object, and the certificates parsed so far are
    // freed with it.
    for (size_t i = 0; i < der_chain.size(); ++i) {
        ScopedX509 x = ParseDer(der_chain[i]);
        if (!x) {
            LOG(ERROR) << "certificate " << i << " of the chain is not DER";
            return nullptr;
        }
        // Ownership passes from the unique pointer to a shared one with the same X509_free
        // deleter. Entries go in by index, so parsed_[i] always matches chain_[i].
        cert->parsed_.emplace_back(x.release(), X509_free);
    }
    cert->chain_ = der_chain;
    return cert;
}

std::shared_ptr<X509Certificate> X509Certificate::CreateFromHandles(const std::vector<x509_st*>& certs)
{
    if (certs.empty()) return nullptr;
    std::shared_ptr<X509Certificate> cert(new X509Certificate());
    for (X509* x : certs) {
        unsigned char* der = nullptr;
        int n = i2d_X509(x, &der);
        if (n <= 0) {
            LOG(ERROR) << "certificate cannot be encoded as DER";
            return nullptr;
        }
        cert->chain_.emplace_back(reinterpret_cast<char*>(der), n);
        OPENSSL_free(der);
        // The deleter drops one reference when this object dies, so take one here; otherwise the
        // caller's own certificate would be freed too early.
        X509_up_ref(x);
        cert->parsed_.emplace_back(x, X509_free);
    }
    return cert;
}

std::vector<std::string> X509Certificate::DERChainFromPEM(const std::string& pem)
{
    std::vector<std::string> out;
    if (pem.size() > (1u << 24)) return out;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return out;
    for (;;) {
        // Skips PEM blocks of other types, such as keys, and returns null both at the end of the
        // text and on a damaged certificate.
        X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        if (!x) break;
        unsigned char* der = nullptr;
        int n = i2d_X509(x, &der);
        X509_free(x);
        if (n <= 0) {
            out.clear();
            break;
        }
        out.emplace_back(reinterpret_cast<char*>(der), n);
        OPENSSL_free(der);
    }
    // The loop ends at the end of the text (no start line) or at a block
    // that does not parse; only the first is success.
    unsigned long err = ERR_peek_last_error();
    if (!(ERR_GET_LIB(err) == ERR_LIB_PEM && ERR_GET_REASON(err) == PEM_R_NO_START_LINE)) out.clear();
    ERR_clear_error();
    BIO_free(bio);
    return out;
}

std::string X509Certificate::subject_common_name() const
{
    // Room for 255 bytes and the terminator; a longer name is cut. A missing name gives a negative
    // count and so "".
    char buf[256];
    int n = X509_NAME_get_text_by_NID(X509_get_subject_name(handle(0)), NID_commonName, buf, sizeof(buf));
    return n > 0 ? std::string(buf, n) : "";
}

bool X509Certificate::VerifyNameMatch(const std::string& host) const
{
    // An embedded NUL is refused because c_str() below would end at it and compare only the front
    // of the name.
    if (host.empty() || host.find('\0') != std::string::npos) return false;
    X509* x = handle(0);
    std::string name = host;
    // Takes off URL-style brackets, so "[::1]" is checked as "::1".
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    int r = X509_check_ip_asc(x, name.c_str(), 0);
    // A negative result means the text is not an address. An address that parses but is not in the
    // certificate gives 0, stays a mismatch and is never tried as a DNS name.
    if (r == -2 || r < 0) {  // not an address literal
        std::string trimmed = name;
        // "example.com." names the same host as "example.com", and certificates list it without
        // the dot.
        if (!trimmed.empty() && trimmed.back() == '.') trimmed.pop_back();  // an absolute name
        // By default OpenSSL falls back to the common name when there are no DNS names; the first
        // flag prevents that. The second rejects patterns such as "w*.example.com".
        r = X509_check_host(x, trimmed.data(), trimmed.size(),
                            X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS |
                                X509_CHECK_FLAG_SINGLE_LABEL_SUBDOMAINS,
                            nullptr);
    }
    ERR_clear_error();
    return r == 1;
}

bool X509Certificate::SpkiHash(const std::string& der, HashValue* out)
{
    ScopedX509 x = ParseDer(der);
    return x && SpkiHash(x.get(), out);
}

bool X509Certificate::SpkiHash(x509_st* cert, HashValue* out)
{
    unsigned char* spki = nullptr;
    // Encodes the algorithm together with the key, not the whole certificate, so a certificate
    // renewed with the same key keeps its hash. On failure out is left untouched.
    int n = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &spki);
    if (n <= 0) return false;
    std::array<uint8_t, 32> digest;
    SHA256(spki, static_cast<size_t>(n), digest.data());
    OPENSSL_free(spki);
    *out = HashValue(digest);
    return true;
}

}  // namespace net
