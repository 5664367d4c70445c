// Reading and writing policy texts with nlohmann-json, without exceptions
// reaching the callers.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_JSON_TEXT_H
#define MIVO_PLATFORM_DEVICE_MGMT_JSON_TEXT_H

#include <nlohmann/json.hpp>
#include <cstdint>
#include <cstring>
#include <string>

namespace MIVO {
namespace ZAZ {

// False for text that is not one JSON value.
inline bool ParseJsonText(const std::string& text, nlohmann::json& value)
{
    value = nlohmann::json::parse(text, nullptr, false);
    return !value.is_discarded();
}

// False for strings that are not UTF-8, which JSON cannot carry.
inline bool DumpJsonText(const nlohmann::json& value, std::string& text)
{
    try {
        text = value.dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// Strict UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF), as JSON texts must be; with allowNul false a NUL byte fails too.
inline bool IsUtf8(const std::string& text, bool allowNul = true)
{
    static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    constexpr uint64_t HIGH_BITS = 0x8080808080808080ULL;
    constexpr uint64_t LOW_BITS = 0x0101010101010101ULL;
    size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII go eight bytes at a time.
        uint64_t word;
        while (i + sizeof(word) <= text.size()) {
            memcpy(&word, text.data() + i, sizeof(word));
            if ((word & HIGH_BITS) != 0 || (((word - LOW_BITS) & ~word & HIGH_BITS) != 0)) {
                break;  // a non-ASCII or NUL byte in the word
            }
            i += sizeof(word);
        }
        if (i >= text.size()) {
            break;
        }
        unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead != 0 && lead < 0x80) {
            ++i;
            continue;
        }
        if (lead == 0 && !allowNul) {
            return false;
        }
        size_t extra = 4;  // not a lead byte
        if (lead < 0x80) {
            extra = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
        }
        if (extra == 4 || text.size() - i <= extra) {
            return false;
        }
        uint32_t codePoint = extra == 0 ? lead : (lead & (0x3F >> extra));
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < minimum[extra] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace ZAZ
}  // namespace MIVO

#endif
