// Unguessable names the kit hands out (one-time paths, page bindings and
// answer keys): bytes from the kernel's random source as hex digits.
#ifndef ENGINE_KIT_CEF_SRC_RANDOM_HEX_H
#define ENGINE_KIT_CEF_SRC_RANDOM_HEX_H

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace cef_kit {

// prefix and then 2 * bytes hex digits (bytes at most 32) into out; false,
// out untouched, when the kernel gives no random bytes.
inline bool RandomHex(size_t bytes, const std::string& prefix, std::string* out)
{
    unsigned char random[32];
    if (bytes > sizeof(random)) return false;
    size_t got = 0;
    while (got < bytes) {
        ssize_t n = getrandom(random + got, bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string text = prefix;
    for (size_t i = 0; i < bytes; ++i) {
        text += kHex[random[i] >> 4];
        text += kHex[random[i] & 15];
    }
    *out = std::move(text);
    return true;
}

}  // namespace cef_kit

#endif
