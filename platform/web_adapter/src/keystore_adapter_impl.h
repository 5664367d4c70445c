#ifndef MIVO_PEXA_SRC_KEYSTORE_ADAPTER_IMPL_H
#define MIVO_PEXA_SRC_KEYSTORE_ADAPTER_IMPL_H

#include <map>
#include <mutex>

#include "keystore_adapter.h"

namespace MIVO {
namespace Pexa {

// One random 256-bit key per alias, in a 0600 file of the keystore
// directory named by the SHA-256 of the alias (FORMAT.md).
class KeystoreAdapterImpl : public KeystoreAdapter {
public:
    static KeystoreAdapterImpl& GetInstance();
    std::string EncryptWithAlias(const std::string& alias, const std::string& plainData) override;
    std::string DecryptWithAlias(const std::string& alias, const std::string& encryptedData) override;

private:
    KeystoreAdapterImpl() = default;
    // The alias's key, loaded or (when create) made; empty on failure.
    std::string KeyOf(const std::string& alias, bool create);

    std::mutex mutex_;
    std::map<std::string, std::string> keys_;  // keyed by directory and alias
};

constexpr size_t KEYSTORE_NONCE_SIZE = 12;
constexpr size_t KEYSTORE_TAG_SIZE = 16;

}  // namespace Pexa
}  // namespace MIVO

#endif
