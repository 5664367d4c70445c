/*
 * Converts text between UTF-8 std::string and the UTF-16 units a CefString holds in str_. Both
 * directions try a plain ASCII copy first and fall back to working code point by code point.
 * Malformed input never fails: bad UTF-8 on the way in and lone surrogates on the way out become
 * U+FFFD, so such text does not survive a round trip unchanged.
 */
#include "include/cef_string.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i]; advances i. Overlong forms,
// surrogates and values past U+10FFFF decode as U+FFFD.
char32_t DecodeOne(const std::string& s, size_t& i)
{
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra;
    char32_t cp;
    char32_t min;
    // min is the smallest value that needs this length, which is how the check after the loop
    // spots overlong forms: C0 80 gives 0, below 0x80.
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
    else return kReplacement;
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so the next call reads it as a lead byte: C3 41
        // gives U+FFFD, then 'A'.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return kReplacement;
        // E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

}  // namespace

void CefString::FromString(const std::string& utf8)
{
    // Most text is ASCII: one unit per byte.
    size_t ascii = 0;
    while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
    if (ascii == utf8.size()) {
        str_.assign(utf8.begin(), utf8.end());
        return;
    }
    str_.clear();
    // A sequence never yields more units than it has bytes, so this is enough room.
    str_.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = DecodeOne(utf8, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose top ten bits 0x3D and low ten 0x200 give D83D DE00.
            cp -= 0x10000;
            str_.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            str_.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            str_.push_back(static_cast<char16_t>(cp));
        }
    }
}

std::string CefString::ToString() const
{
    // Most text is ASCII: copied in one pass, the rest encoded from the
    // first unit that is not.
    std::string out(str_.size(), '\0');
    size_t ascii = 0;
    for (; ascii < str_.size() && str_[ascii] < 0x80; ++ascii) out[ascii] = static_cast<char>(str_[ascii]);
    if (ascii == str_.size()) return out;
    // Keeps only the ASCII prefix, so that push_back carries on right after it.
    out.resize(ascii);
    for (size_t i = ascii; i < str_.size(); ++i) {
        char32_t cp = str_[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < str_.size() && str_[i + 1] >= 0xDC00 && str_[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (str_[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;  // a lone surrogate
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
