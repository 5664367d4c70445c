/*
 * Serves certificates, client-key signatures, anchors and pins to the web engine out of a
 * certificate directory and the system's CA bundle. The constructor fixes the directory; the
 * lookups read the files again on each call and cache nothing, so a change on disk shows at the
 * next call. System and user roots go out by a count followed by indexed reads, and an index keeps
 * its meaning only while the files stay the same. Application certificates, their keys and the
 * anchor directories are found by name, which IsSafeName checks before it becomes part of a path.
 */
#include <dirent.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "factories.h"
#include "file_util.h"
#include "hooks.h"
#include "log_adapter.h"
#include "settings.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";
constexpr uint32_t CERT_MAX_SIZE = 8192;
constexpr uint32_t APP_CERT_MAX_SIZE = 8192;
constexpr int32_t CERT_OK = 0;
constexpr int32_t CERT_ERROR = -1;

std::string CertDirectory()
{
    return Settings::Get("MIVO_WEB_CERT_DIR", Settings::DevicePath("/data/certificates"));
}

// An unreadable or missing directory gives an empty list, not an error. The sort matters because
// readdir promises no order, while callers address user roots by their position.
std::vector<std::string> SortedFiles(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        struct stat status {};
        // The dot test drops "." and ".." as well as hidden files. stat follows symbolic links, so
        // a link to a regular file is listed and a dangling one is not.
        if (name[0] == '.' || stat((directory + "/" + name).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Application-certificate names are file names: nothing that could leave
// the directory.
bool IsSafeName(const std::string& name)
{
    // With a leading dot refused here and no slash in the set below, a name stays a single path
    // component: "client.1" passes, while ".." and "a/b" fail.
    if (name.empty() || name.size() > 128 || name[0] == '.') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

// The PEM blocks of a bundle.
std::vector<std::string> SplitPem(const std::string& text)
{
    std::vector<std::string> blocks;
    const std::string begin = "-----BEGIN CERTIFICATE-----";
    const std::string end = "-----END CERTIFICATE-----";
    size_t at = 0;
    while ((at = text.find(begin, at)) != std::string::npos) {
        // Searched from the block's own BEGIN line, so an END line in front of it is ignored. A
        // block that never ends stops the scan, and the blocks found before it are kept. Text
        // between blocks is dropped.
        size_t stop = text.find(end, at);
        if (stop == std::string::npos) {
            break;
        }
        blocks.push_back(text.substr(at, stop + end.size() - at) + "\n");
        at = stop + end.size();
    }
    return blocks;
}

// One whole certificate, PEM or DER, and nothing after it.
bool IsCertificate(const std::string& content)
{
    if (content.find("-----BEGIN") != std::string::npos) {
        BIO* bio = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
        X509* cert = bio == nullptr ? nullptr : PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        X509_free(cert);
        return cert != nullptr;
    }
    const auto* at = reinterpret_cast<const unsigned char*>(content.data());
    const unsigned char* end = at + content.size();
    // d2i_X509 moves at past the bytes it parsed, so comparing it with end afterwards rejects a
    // DER certificate with extra bytes behind it.
    X509* cert = d2i_X509(nullptr, &at, static_cast<long>(content.size()));
    X509_free(cert);
    return cert != nullptr && at == end;
}

class CertManagerAdapterImpl : public CertManagerAdapter {
public:
    CertManagerAdapterImpl() : directory_(CertDirectory()) {}

    uint32_t GetCertMaxSize() override { return CERT_MAX_SIZE; }
    uint32_t GetAppCertMaxSize() override { return APP_CERT_MAX_SIZE; }

    // Reads and splits the whole bundle just to count it, as does each GetSytemRootCertData call.
    uint32_t GetSytemRootCertSum() override { return static_cast<uint32_t>(SystemRoots().size()); }

    int32_t GetSytemRootCertData(uint32_t certCount, uint8_t* certData) override
    {
        auto roots = SystemRoots();
        // No buffer length is passed in, so certData must have room for CERT_MAX_SIZE bytes. The
        // limit excludes 8192 itself because the NUL is copied too: 8191 characters and the NUL
        // fill the buffer exactly.
        if (certData == nullptr || certCount >= roots.size() || roots[certCount].size() >= CERT_MAX_SIZE) {
            return CERT_ERROR;
        }
        std::memcpy(certData, roots[certCount].c_str(), roots[certCount].size() + 1);
        return CERT_OK;
    }

    uint32_t GetUserRootCertSum() override { return static_cast<uint32_t>(UserRoots().size()); }

    int32_t GetUserRootCertData(uint32_t certCount, uint8_t* certData) override
    {
        auto roots = UserRoots();
        if (certData == nullptr || certCount >= roots.size() || Hooks::ShouldFail("cert.user_root")) {
            return CERT_ERROR;
        }
        std::string content = roots[certCount];
        // PEM goes out NUL-terminated, DER as it is stored.
        bool pem = content.find("-----BEGIN") != std::string::npos;
        // UserRoots lets through at most 8191 bytes, so a PEM root with its NUL comes to 8192 at
        // most, which the check below still accepts.
        size_t size = content.size() + (pem ? 1 : 0);
        if (size > CERT_MAX_SIZE) {
            return CERT_ERROR;
        }
        std::memcpy(certData, content.data(), content.size());
        if (pem) {
            certData[content.size()] = '\0';
        }
        return CERT_OK;
    }

    // len carries the room in certData on entry and the certificate's size on success; a failure
    // leaves it as it was. uriData must be NUL-terminated, and "client1" reads app/client1.der.
    int32_t GetAppCert(uint8_t* uriData, uint8_t* certData, uint32_t* len) override
    {
        if (uriData == nullptr || certData == nullptr || len == nullptr) {
            return CERT_ERROR;
        }
        std::string name(reinterpret_cast<const char*>(uriData));
        std::string content;
        // The order counts: the name is checked before it enters a path, and the size is compared
        // only once content has been read.
        if (!IsSafeName(name) || !FileUtil::ReadFile(directory_ + "/app/" + name + ".der", content) ||
            content.size() > *len) {
            return CERT_ERROR;
        }
        std::memcpy(certData, content.data(), content.size());
        *len = static_cast<uint32_t>(content.size());
        return CERT_OK;
    }

    // Here certData is the message to be signed, not a certificate. The private key comes from
    // app/<name>.key in PEM form, beside the .der file that GetAppCert reads for the same name.
    int32_t Sign(const uint8_t* uri, const uint8_t* certData, uint32_t certDataLen, uint8_t* signData,
                 uint32_t signDataLen) override
    {
        if (uri == nullptr || certData == nullptr || signData == nullptr || Hooks::ShouldFail("cert.sign")) {
            return CERT_ERROR;
        }
        std::string name(reinterpret_cast<const char*>(uri));
        std::string keyText;
        if (!IsSafeName(name) || !FileUtil::ReadFile(directory_ + "/app/" + name + ".key", keyText)) {
            return CERT_ERROR;
        }
        BIO* bio = BIO_new_mem_buf(keyText.data(), static_cast<int>(keyText.size()));
        EVP_PKEY* key = bio == nullptr ? nullptr : PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        if (key == nullptr) {
            return CERT_ERROR;
        }
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // EVP_DigestSign takes this as the room in signData and fails if the signature would not
        // fit.
        size_t sigLen = signDataLen;
        EVP_PKEY_CTX* pctx = nullptr;
        // pctx is owned by ctx and goes with it, so it is not freed separately. Keys other than
        // RSA keep the default signature scheme of their type, with SHA-256.
        bool ok = ctx != nullptr && EVP_DigestSignInit(ctx, &pctx, EVP_sha256(), nullptr, key) == 1;
        // RSA keys sign RSA-PSS SHA-256 with a digest-length salt, the
        // scheme TLS 1.3 takes from an RSA client key.
        if (ok && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) {
            ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
                 EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) == 1;
        }
        ok = ok && EVP_DigestSign(ctx, signData, &sigLen, certData, certDataLen) == 1;
        EVP_MD_CTX_free(ctx);
        EVP_PKEY_free(key);
        return ok ? CERT_OK : CERT_ERROR;
    }

    // Type 0 searches the system roots, other values the user roots. The subject must equal the
    // one-line form X509_NAME_oneline gives, such as "/C=XX/CN=Example Root", and the first match
    // that fits is copied with its NUL.
    int32_t GetCertDataBySubject(const char* subjectName, uint8_t* certData, int32_t certType) override
    {
        if (subjectName == nullptr || certData == nullptr) {
            return CERT_ERROR;
        }
        auto roots = certType == 0 ? SystemRoots() : UserRoots();
        for (const auto& pem : roots) {
            BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
            X509* cert = bio == nullptr ? nullptr : PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
            BIO_free(bio);
            if (cert == nullptr) {
                continue;
            }
            char subject[512];
            // The name is copied into subject, so the certificate can be freed before the
            // comparison.
            X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof(subject));
            X509_free(cert);
            // A match too large for the buffer does not end the search; a later root with the same
            // subject can still be returned.
            if (std::strcmp(subject, subjectName) == 0 && pem.size() < CERT_MAX_SIZE) {
                std::memcpy(certData, pem.c_str(), pem.size() + 1);
                return CERT_OK;
            }
        }
        return CERT_ERROR;
    }

    // Yields the path of the host's anchor directory, not the certificates in it: "example.com"
    // gives anchors/example.com under the certificate directory. On false, certs is left
    // untouched.
    bool GetTrustAnchorsForHostName(const std::string& hostname, std::vector<std::string>& certs) override
    {
        if (!IsSafeName(hostname)) {
            return false;
        }
        std::string directory = directory_ + "/anchors/" + hostname;
        struct stat status {};
        if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            return false;
        }
        certs = {directory};
        return true;
    }

    // A line of pins.txt is a host followed by its pins, separated by white space, as in
    // "example.com sha256//AAA= sha256//BBB=". The host must match exactly, letter case included.
    // pins is replaced on success and otherwise left alone.
    bool GetPinSetForHostName(const std::string& hostname, std::vector<std::string>& pins) override
    {
        std::string text;
        if (hostname.empty() || !FileUtil::ReadFile(directory_ + "/pins.txt", text)) {
            return false;
        }
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string host;
            // Blank lines fail the extraction, which also keeps host[0] from being looked at when
            // no word was read.
            if (!(words >> host) || host[0] == '#' || host != hostname) {
                continue;
            }
            std::vector<std::string> found;
            std::string pin;
            while (words >> pin) {
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix test; other words on the line are ignored.
                if (pin.rfind("sha256//", 0) == 0) {
                    found.push_back(pin);
                }
            }
            // The first line for a host decides: without a usable pin the answer is false, even if
            // a later line names the same host.
            if (found.empty()) {
                return false;
            }
            pins = found;
            return true;
        }
        return false;
    }

private:
    std::vector<std::string> SystemRoots()
    {
        std::string text;
        // The second bundle is tried only when the first cannot be read. A first bundle that reads
        // but holds no PEM block gives an empty list.
        if (!FileUtil::ReadFile(Settings::DevicePath("/etc/ssl/certs/cacert.pem"), text) &&
            !FileUtil::ReadFile("/etc/ssl/certs/ca-certificates.crt", text)) {
            return {};
        }
        return SplitPem(text);
    }

    // Each file of user/ is one root, PEM or DER, in name order.
    std::vector<std::string> UserRoots()
    {
        std::vector<std::string> roots;
        std::string directory = directory_ + "/user";
        for (const auto& name : SortedFiles(directory)) {
            std::string content;
            // Filtering here keeps the count and the indexed reads in step. A skipped file takes
            // no index: if the second of three is rejected, the third becomes index 1.
            if (FileUtil::ReadFile(directory + "/" + name, content) && !content.empty() &&
                content.size() < CERT_MAX_SIZE && IsCertificate(content)) {
                roots.push_back(content);
            } else {
                VuLogAdapter::PrintLog(LogLevelAdapter::WARN, TAG, "user root %{public}s skipped", name.c_str());
            }
        }
        return roots;
    }

    const std::string directory_;
};

}  // namespace

std::unique_ptr<CertManagerAdapter> MakeCertManagerAdapter()
{
    return std::make_unique<CertManagerAdapterImpl>();
}

}  // namespace Pexa
}  // namespace MIVO
