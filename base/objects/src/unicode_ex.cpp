#include "unicode_ex.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "utils_log.h"

namespace MIVO {

namespace {

constexpr uint32_t SURROGATE_HIGH_FIRST = 0xD800;
constexpr uint32_t SURROGATE_HIGH_LAST = 0xDBFF;
constexpr uint32_t SURROGATE_LOW_FIRST = 0xDC00;
constexpr uint32_t SURROGATE_LOW_LAST = 0xDFFF;
constexpr uint32_t SUPPLEMENTARY_FIRST = 0x10000;

// Sequence length decided by the lead byte alone.
inline size_t Utf8SequenceLength(uint8_t lead)
{
    if (lead < 0xC0) {
        return 1;
    }
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    return 4;
}

// Next code point of a UTF-16 text; a valid pair takes two units.
inline uint32_t NextUtf16CodePoint(const char16_t* str16, size_t str16Len, size_t& index)
{
    const uint32_t unit = str16[index];
    if (unit >= SURROGATE_HIGH_FIRST && unit <= SURROGATE_HIGH_LAST && index + 1 < str16Len) {
        const uint32_t low = str16[index + 1];
        if (low >= SURROGATE_LOW_FIRST && low <= SURROGATE_LOW_LAST) {
            index += 2;
            return SUPPLEMENTARY_FIRST + (((unit - SURROGATE_HIGH_FIRST) << 10) | (low - SURROGATE_LOW_FIRST));
        }
    }
    ++index;
    return unit;
}

}  // namespace

size_t Utf32CodePointUtf8Length(uint32_t codePoint)
{
    if (codePoint < 0x80) {
        return 1;
    }
    if (codePoint < 0x800) {
        return 2;
    }
    if (codePoint >= SURROGATE_HIGH_FIRST && codePoint <= SURROGATE_LOW_LAST) {
        return 0;
    }
    if (codePoint <= 0xFFFF) {
        return 3;
    }
    if (codePoint <= 0x10FFFF) {
        return 4;
    }
    return 0;
}

void Utf32CodePointToUtf8(uint8_t* dst, uint32_t codePoint, size_t bytes)
{
    switch (bytes) {
        case 1:
            dst[0] = static_cast<uint8_t>(codePoint);
            break;
        case 2:
            dst[0] = static_cast<uint8_t>(0xC0 | (codePoint >> 6));
            dst[1] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
            break;
        case 3:
            dst[0] = static_cast<uint8_t>(0xE0 | (codePoint >> 12));
            dst[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
            dst[2] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
            break;
        case 4:
            dst[0] = static_cast<uint8_t>(0xF0 | (codePoint >> 18));
            dst[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
            dst[2] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
            dst[3] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
            break;
        default:
            break;
    }
}

uint32_t Utf8ToUtf32CodePoint(const char* src, size_t length)
{
    const auto* b = reinterpret_cast<const uint8_t*>(src);
    switch (length) {
        case 1:
            return b[0];
        case 2:
            return ((b[0] & 0x1Fu) << 6) | (b[1] & 0x3Fu);
        case 3:
            return ((b[0] & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu);
        case 4:
            return ((b[0] & 0x07u) << 18) | ((b[1] & 0x3Fu) << 12) | ((b[2] & 0x3Fu) << 6) | (b[3] & 0x3Fu);
        default:
            return 0xFFFF;
    }
}

int Utf16ToUtf8Length(const char16_t* str16, size_t str16Len)
{
    if (str16 == nullptr || str16Len == 0) {
        return -1;
    }
    size_t total = 0;
    for (size_t i = 0; i < str16Len;) {
        total += Utf32CodePointUtf8Length(NextUtf16CodePoint(str16, str16Len, i));
        if (total > INT_MAX) {
            return -1;
        }
    }
    return static_cast<int>(total);
}

void StrncpyStr16ToStr8(const char16_t* str16, size_t str16Len, char* str8, size_t str8Len)
{
    if (str8 == nullptr || str8Len == 0) {
        return;
    }
    auto* out = reinterpret_cast<uint8_t*>(str8);
    size_t written = 0;
    if (str16 != nullptr) {
        for (size_t i = 0; i < str16Len;) {
            const uint32_t codePoint = NextUtf16CodePoint(str16, str16Len, i);
            const size_t bytes = Utf32CodePointUtf8Length(codePoint);
            if (written + bytes + 1 > str8Len) {
                break;
            }
            Utf32CodePointToUtf8(out + written, codePoint, bytes);
            written += bytes;
        }
    }
    out[written] = 0;
}

char* Char16ToChar8(const char16_t* str16, size_t str16Len)
{
    const int length = Utf16ToUtf8Length(str16, str16Len);
    if (length < 0) {
        return nullptr;
    }
    auto* str8 = static_cast<char*>(calloc(static_cast<size_t>(length) + 1, sizeof(char)));
    if (str8 == nullptr) {
        return nullptr;
    }
    StrncpyStr16ToStr8(str16, str16Len, str8, static_cast<size_t>(length) + 1);
    return str8;
}

bool String16ToString8(const std::u16string& str16, std::string& str8)
{
    if (str16.empty()) {
        return false;
    }
    char* converted = Char16ToChar8(str16.data(), str16.size());
    if (converted == nullptr) {
        return false;
    }
    str8 = converted;
    free(converted);
    return true;
}

int Utf8ToUtf16Length(const char* str8, size_t str8Len)
{
    if (str8Len == 0) {
        return 0;
    }
    if (static_cast<int64_t>(str8Len) < 0 || str8 == nullptr) {
        UTILS_LOGE("Get str16 length failed because str8length is illegal!");
        return -1;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(str8);
    size_t units = 0;
    for (size_t i = 0; i < str8Len;) {
        const size_t length = Utf8SequenceLength(bytes[i]);
        if (length > str8Len - i) {
            UTILS_LOGE("Get str16 length failed because str8 unicode is illegal!");
            return -1;
        }
        units += (length == 4 && ((bytes[i] & 0x07) != 0 || (bytes[i + 1] & 0x30) != 0)) ? 2 : 1;
        i += length;
    }
    if (units > INT_MAX) {
        UTILS_LOGE("Get str16 length failed because str8length is illegal!");
        return -1;
    }
    return static_cast<int>(units);
}

char16_t* Utf8ToUtf16(const char* str8, size_t str8Len, char16_t* str16, size_t str16Len)
{
    char16_t* out = str16;
    if (str8 == nullptr || str16 == nullptr) {
        return out;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(str8);
    size_t room = str16Len;
    for (size_t i = 0; i < str8Len && room > 0;) {
        // Runs of ASCII go eight bytes at a time.
        while (room >= sizeof(uint64_t) && str8Len - i >= sizeof(uint64_t)) {
            uint64_t chunk;
            memcpy(&chunk, bytes + i, sizeof(chunk));
            if ((chunk & 0x8080808080808080ULL) != 0) {
                break;
            }
            for (size_t k = 0; k < sizeof(chunk); ++k) {
                out[k] = bytes[i + k];
            }
            out += sizeof(chunk);
            i += sizeof(chunk);
            room -= sizeof(chunk);
        }
        if (i >= str8Len || room == 0) {
            break;
        }
        const size_t length = Utf8SequenceLength(bytes[i]);
        if (length > str8Len - i) {
            break;
        }
        const uint32_t value = Utf8ToUtf32CodePoint(str8 + i, length);
        if (value <= 0xFFFF) {
            *out++ = static_cast<char16_t>(value);
            --room;
        } else {
            if (room < 2) {
                break;
            }
            *out++ = static_cast<char16_t>(SURROGATE_HIGH_FIRST + ((value - SUPPLEMENTARY_FIRST) >> 10));
            *out++ = static_cast<char16_t>(SURROGATE_LOW_FIRST | (value & 0x3FF));
            room -= 2;
        }
        i += length;
    }
    return out;
}

void StrncpyStr8ToStr16(const char* str8, size_t str8Len, char16_t* str16, size_t str16Len)
{
    if (str16 == nullptr || str16Len == 0) {
        return;
    }
    char16_t* end = Utf8ToUtf16(str8, str8Len, str16, str16Len - 1);
    *end = 0;
}

char16_t* Char8ToChar16(const char* str8, size_t str8Len)
{
    const int length = Utf8ToUtf16Length(str8, str8Len);
    if (length < 0) {
        UTILS_LOGE("Get str16 length failed,length is: %{public}d", length);
        return nullptr;
    }
    auto* str16 = static_cast<char16_t*>(calloc(static_cast<size_t>(length) + 1, sizeof(char16_t)));
    if (str16 == nullptr) {
        UTILS_LOGE("Str16 malloc memory failed!");
        return nullptr;
    }
    Utf8ToUtf16(str8, str8Len, str16, static_cast<size_t>(length));
    return str16;
}

bool String8ToString16(const std::string& str8, std::u16string& str16)
{
    if (str8.empty()) {
        return false;
    }
    char16_t* converted = Char8ToChar16(str8.data(), str8.size());
    if (converted == nullptr) {
        return false;
    }
    str16 = converted;
    free(converted);
    return true;
}

}  // namespace MIVO
