// Encryption of the data the engine keeps on disk (cookie values): AES-GCM
// under the keystore-kept key. Text written: "v10", a 12-byte nonce, the
// ciphertext and the 16-byte tag.
#ifndef MIVO_PEXA_PORT_OS_CRYPT_OS_CRYPT_MIVO_H
#define MIVO_PEXA_PORT_OS_CRYPT_OS_CRYPT_MIVO_H

#include <memory>
#include <string>

#include "net/cookies/cookie_monster.h"

namespace os_crypt {

// False when there is no usable key or the text does not authenticate.
bool EncryptString(const std::string& plaintext, std::string* ciphertext);
bool DecryptString(const std::string& ciphertext, std::string* plaintext);

// The cookie store's crypto delegate: every value encrypted.
net::CookieCryptoDelegate* GetCookieCryptoDelegate();

}  // namespace os_crypt

#endif  // MIVO_PEXA_PORT_OS_CRYPT_OS_CRYPT_MIVO_H
