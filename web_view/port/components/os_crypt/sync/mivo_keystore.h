// The key of the local data encryption: 32 random bytes kept on disk only
// sealed by the platform keystore, cached in memory for the process.
#ifndef MIVO_PEXA_PORT_OS_CRYPT_MIVO_KEYSTORE_H
#define MIVO_PEXA_PORT_OS_CRYPT_MIVO_KEYSTORE_H

#include <string>

namespace os_crypt {

inline constexpr char kKeystoreAlias[] = "pexa_data_key";

// The AES key of the alias "pexa_data_key"; empty when none could be had
// (an empty key is no key: nothing can be encrypted with it).
std::string GetEncryptionKey();

// The key bytes of an alias, from the cache or loaded (or made) once.
std::string GetKeystoreKey(const std::string& alias);

// The upper-case hexadecimal SHA-256 of the alias: the key file's name and
// the alias the keystore is given.
std::string KeystoreStorageName(const std::string& alias);

// Reads and unseals the key file of the storage name, or makes a new key
// and seals it into that file. Empty on failure.
std::string LoadOrCreateKeystoreKey(const std::string& storage_name);

// Forgets every cached key (a new process, for tests).
void ClearKeystoreCacheForTesting();

}  // namespace os_crypt

#endif  // MIVO_PEXA_PORT_OS_CRYPT_MIVO_KEYSTORE_H
