/*
 * Encrypts and decrypts strings with AES-GCM under the key from GetEncryptionKey, and offers the
 * same pair to the cookie store through a delegate. Both directions fetch the key on each call and
 * let its length choose the cipher, so a missing key makes them return false. Encryption writes
 * the parts in a fixed order that decryption cuts apart again by size alone. The output string is
 * assigned only after the last step succeeded, so a failed call leaves it untouched.
 */
#include "port/components/os_crypt/sync/os_crypt_mivo.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>

#include "port/components/os_crypt/sync/mivo_keystore.h"

namespace os_crypt {
namespace {

constexpr char kVersion[] = "v10";
constexpr size_t kVersionSize = 3;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// Null for any other length, which includes the empty key that stands for "no key"; callers turn
// it into a failure. A 32-byte key selects AES-256.
const EVP_CIPHER* CipherFor(const std::string& key)
{
    switch (key.size()) {
        case 16: return EVP_aes_128_gcm();
        case 24: return EVP_aes_192_gcm();
        case 32: return EVP_aes_256_gcm();
        default: return nullptr;
    }
}

// Frees the context on every return path. The allocation can fail, so users test ctx before the
// first call; freeing null does nothing.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

class CryptoDelegate : public net::CookieCryptoDelegate {
public:
    bool ShouldEncrypt() override { return true; }
    bool EncryptString(const std::string& plaintext, std::string* ciphertext) override
    {
        // The qualification is needed: an unqualified call would find this member function first
        // and not the free function.
        return os_crypt::EncryptString(plaintext, ciphertext);
    }
    bool DecryptString(const std::string& ciphertext, std::string* plaintext) override
    {
        return os_crypt::DecryptString(ciphertext, plaintext);
    }
};

}  // namespace

bool EncryptString(const std::string& plaintext, std::string* ciphertext)
{
    std::string key = GetEncryptionKey();
    const EVP_CIPHER* cipher = CipherFor(key);
    if (!cipher) return false;
    unsigned char nonce[kNonceSize];
    // A fresh nonce for each message is essential, since GCM loses its protection when a nonce
    // repeats under the same key. It is no secret and travels in front of the ciphertext.
    if (RAND_bytes(nonce, kNonceSize) != 1) return false;
    CipherContext c;
    std::string out(kVersion, kVersionSize);
    out.append(reinterpret_cast<const char*>(nonce), kNonceSize);
    std::string body(plaintext.size() + 16, '\0');
    int n = 0, tail = 0;
    // The order matters: the cipher is chosen first, then the nonce length set, and only then are
    // key and nonce given, so that the nonce is read with the right length.
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1 ||
        EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(&body[0]), &n,
                          reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(&body[0]) + n, &tail) != 1) {
        return false;
    }
    // GCM adds no padding, so the body is as long as the plaintext. Five bytes of text give 3 + 12
    // + 5 + 16 = 36 bytes in total.
    body.resize(static_cast<size_t>(n + tail));
    unsigned char tag[kTagSize];
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1) return false;
    out += body;
    out.append(reinterpret_cast<const char*>(tag), kTagSize);
    *ciphertext = std::move(out);
    return true;
}

bool DecryptString(const std::string& ciphertext, std::string* plaintext)
{
    // The smallest valid input is 31 bytes, an encrypted empty string. This test must come before
    // the subtraction below, which would wrap around for shorter input.
    if (ciphertext.size() < kVersionSize + kNonceSize + kTagSize || ciphertext.compare(0, kVersionSize, kVersion) != 0) {
        return false;
    }
    std::string key = GetEncryptionKey();
    const EVP_CIPHER* cipher = CipherFor(key);
    if (!cipher) return false;
    const unsigned char* nonce = reinterpret_cast<const unsigned char*>(ciphertext.data()) + kVersionSize;
    // What remains between nonce and tag: 36 bytes of input leave 36 - 31 = 5.
    size_t body_size = ciphertext.size() - kVersionSize - kNonceSize - kTagSize;
    const unsigned char* body = nonce + kNonceSize;
    unsigned char tag[kTagSize];
    std::copy(body + body_size, body + body_size + kTagSize, tag);
    CipherContext c;
    std::string out(body_size + 16, '\0');
    int n = 0, tail = 0;
    // The tag must be set before the final call, because that call compares it and fails if key,
    // nonce, body or tag do not match. Bytes that DecryptUpdate put into out before then are
    // unverified and are dropped on failure.
    if (!c.ctx || EVP_DecryptInit_ex(c.ctx, cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1 ||
        EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(&out[0]), &n, body, static_cast<int>(body_size)) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1 ||
        EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(&out[0]) + n, &tail) != 1) {
        return false;
    }
    out.resize(static_cast<size_t>(n + tail));
    *plaintext = std::move(out);
    return true;
}

net::CookieCryptoDelegate* GetCookieCryptoDelegate()
{
    // One instance for the whole process, never freed; callers must not delete it.
    static CryptoDelegate* delegate = new CryptoDelegate;
    return delegate;
}

}  // namespace os_crypt
