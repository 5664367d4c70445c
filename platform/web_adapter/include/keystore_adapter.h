// Sealing under a named key.
#ifndef MIVO_PEXA_KEYSTORE_ADAPTER_H
#define MIVO_PEXA_KEYSTORE_ADAPTER_H

#include <string>

namespace MIVO {
namespace Pexa {

class KeystoreAdapter {
public:
    virtual ~KeystoreAdapter() = default;
    // AES-256-GCM under the alias's key, made on first use. The result is
    // nonce, ciphertext and tag (FORMAT.md); empty on failure.
    virtual std::string EncryptWithAlias(const std::string& alias, const std::string& plainData) = 0;
    // The plaintext, or empty when the alias is unknown or the data does
    // not authenticate.
    virtual std::string DecryptWithAlias(const std::string& alias, const std::string& encryptedData) = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_KEYSTORE_ADAPTER_H
