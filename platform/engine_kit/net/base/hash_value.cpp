/*
 * Converts a 32-byte hash to and from its prefixed Base64 text, leaving the stored hash unchanged
 * when parsing fails.
 */
#include "net/base/hash_value.h"

#include <openssl/evp.h>

namespace net {

std::string HashValue::ToString() const
{
    // 32 bytes encode to 44 characters plus a terminating NUL.
    unsigned char out[64];
    int n = EVP_EncodeBlock(out, data_.data(), static_cast<int>(data_.size()));
    return "sha256/" + std::string(reinterpret_cast<char*>(out), n);
}

bool HashValue::FromString(const std::string& text)
{
    static const std::string kPrefix = "sha256/";
    if (text.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    std::string b64 = text.substr(kPrefix.size());
    if (b64.size() != 44) return false;  // 32 bytes, padded
    unsigned char out[48];
    int n = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    // The decoder counts padding as data, so 44 characters give 33 bytes; a second '=' would mean
    // only 31 real ones.
    if (n != 33 || b64[43] != '=' || b64[42] == '=') return false;  // one padding byte decodes as a zero
    std::copy(out, out + 32, data_.begin());
    return true;
}

}  // namespace net
