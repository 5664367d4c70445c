// The UTF converters on any input: no crash, round trips on valid text, and
// length functions that agree with what the converters write.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quiet_log.h"
#include "string_ex.h"
#include "unicode_ex.h"

namespace {

// Strict UTF-8: shortest forms, no surrogates, nothing above U+10FFFF, no NUL.
bool IsStrictUtf8WithoutNul(const uint8_t* s, size_t n)
{
    // Steps one whole sequence at a time; empty input passes, so the caller tests the size itself.
    for (size_t i = 0; i < n;) {
        const uint8_t b = s[i];
        size_t length;
        uint32_t cp;
        if (b == 0) {
            return false;
        } else if (b < 0x80) {
            length = 1;
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            // Lead bytes 0xC0 and 0xC1 are left out because they could only encode values below
            // 0x80, which is why the range test below has no two-byte case.
            length = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        // Rejects a truncated sequence before its continuation bytes are read.
        if (length > n - i) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: E4 B8 AD goes from 0x4 to 0x138 to 0x4E2D.
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // E0 80 80 decodes to 0 and fails as an overlong form; F4 90 80 80 gives 0x110000 and
        // fails as too large.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Accepts surrogates only as a high unit directly followed by a low one.
bool IsWellFormedUtf16WithoutNul(const std::u16string& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        if (u == 0) {
            return false;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) {
                return false;
            }
            // Steps over the low half, which the next pass would otherwise reject as unpaired.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

void CheckUtf8(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const int units = MIVO::Utf8ToUtf16Length(text, size);
    if (units >= 0) {
        // The extra unit leaves room for a terminator and keeps the buffer non-empty when units is
        // 0.
        std::vector<char16_t> out(static_cast<size_t>(units) + 1, 0);
        const char16_t* end = MIVO::Utf8ToUtf16(text, size, out.data(), out.size());
        if (end - out.data() != units) {
            abort();
        }
    }
    char16_t* converted = MIVO::Char8ToChar16(text, size);
    // The allocating converter must fail exactly when the length function reports a negative
    // count.
    if ((converted == nullptr) != (units < 0)) {
        abort();
    }
    free(converted);
    const std::string input(text, size);
    std::u16string wide;
    const bool ok = MIVO::String8ToString16(input, wide);
    // The round trip is demanded of strict, non-empty text; for other input the result of the
    // conversion is not judged.
    if (IsStrictUtf8WithoutNul(data, size) && size > 0) {
        std::string back;
        if (!ok || !MIVO::String16ToString8(wide, back) || back != input) {
            abort();
        }
        if (MIVO::Str16ToStr8(MIVO::Str8ToStr16(input)) != input) {
            abort();
        }
    }
}

// Needs at least one byte, because data[0] also picks the small buffer's size further down. An odd
// last byte is dropped, so size 1 gives an empty string.
void CheckUtf16(const uint8_t* data, size_t size)
{
    std::u16string wide(size / 2, u'\0');
    if (!wide.empty()) {
        // Copied bytewise, as the fuzzer's data need not be aligned for char16_t.
        memcpy(&wide[0], data, wide.size() * 2);
    }
    const int bytes = MIVO::Utf16ToUtf8Length(wide.data(), wide.size());
    char* converted = MIVO::Char16ToChar8(wide.data(), wide.size());
    if (wide.empty()) {
        // Empty input must give -1 and null, so the early return has nothing to free.
        if (bytes != -1 || converted != nullptr) {
            abort();
        }
        return;
    }
    if (converted == nullptr || bytes < 0) {
        abort();
    }
    // Zero units end the C string early; the length function counts them.
    if (wide.find(u'\0') == std::u16string::npos && strlen(converted) != static_cast<size_t>(bytes)) {
        abort();
    }
    free(converted);
    if (IsWellFormedUtf16WithoutNul(wide)) {
        std::string narrow;
        std::u16string back;
        if (!MIVO::String16ToString8(wide, narrow) || !MIVO::String8ToString16(narrow, back) || back != wide) {
            abort();
        }
    }
    // Small caller buffers never overflow and stay terminated.
    const size_t room = data[0] % 8;
    // room is 0 to 7, and the buffer has one more byte that the converter is not told about. That
    // last 'Z' must survive, and with room 0 no terminator is expected.
    std::vector<char> small(room + 1, 'Z');
    MIVO::StrncpyStr16ToStr8(wide.data(), wide.size(), small.data(), room);
    if (small[room] != 'Z' || (room > 0 && memchr(small.data(), 0, room) == nullptr)) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietLogSink();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietLogSink();
    CheckUtf8(data, size);
    // Keeps empty input away from CheckUtf16, which reads data[0].
    if (size > 0) {
        CheckUtf16(data, size);
    }
    return 0;
}
