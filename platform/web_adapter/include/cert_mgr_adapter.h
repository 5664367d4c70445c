// Root, user and application certificates, host anchors and pins.
#ifndef MIVO_PEXA_CERT_MGR_ADAPTER_H
#define MIVO_PEXA_CERT_MGR_ADAPTER_H

#include <cstdint>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {

// Owned by the caller. Data come from the certificate directory (README.md).
class CertManagerAdapter {
public:
    virtual ~CertManagerAdapter() = default;
    // Size of a buffer that holds any one certificate.
    virtual uint32_t GetCertMaxSize() = 0;
    virtual uint32_t GetAppCertMaxSize() = 0;
    virtual uint32_t GetSytemRootCertSum() = 0;
    // 0 and the index-th system root as PEM (NUL-terminated); -1 otherwise.
    virtual int32_t GetSytemRootCertData(uint32_t certCount, uint8_t* certData) = 0;
    virtual uint32_t GetUserRootCertSum() = 0;
    // 0 and the index-th user root (PEM with a NUL, or DER as stored) in a
    // buffer of GetCertMaxSize bytes; -1 for a bad index or unreadable file.
    virtual int32_t GetUserRootCertData(uint32_t certCount, uint8_t* certData) = 0;
    // 0 with the DER of the application certificate named by uri; len in:
    // buffer size, out: bytes written.
    virtual int32_t GetAppCert(uint8_t* uriData, uint8_t* certData, uint32_t* len) = 0;
    // 0 with an ECDSA or RSA signature of data by the key of uri; siglen in:
    // buffer size, out: signature size.
    virtual int32_t Sign(const uint8_t* uri, const uint8_t* certData, uint32_t certDataLen, uint8_t* signData,
                         uint32_t signDataLen) = 0;
    virtual int32_t GetCertDataBySubject(const char* subjectName, uint8_t* certData, int32_t certType) = 0;
    virtual bool GetTrustAnchorsForHostName(const std::string& hostname, std::vector<std::string>& certs) = 0;
    virtual bool GetPinSetForHostName(const std::string& hostname, std::vector<std::string>& pins) = 0;
    // Forms of the engine's calls.
    uint32_t GetCertBufferSize() { return GetCertMaxSize(); }
    uint32_t GetUserRootCertCount() { return GetUserRootCertSum(); }
    int32_t GetUserRootCertAt(uint32_t index, uint8_t* buffer) { return GetUserRootCertData(index, buffer); }
    bool GetPublicKeyPinsForHost(const std::string& host, std::vector<std::string>& pins)
    {
        return GetPinSetForHostName(host, pins);
    }
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_CERT_MGR_ADAPTER_H
