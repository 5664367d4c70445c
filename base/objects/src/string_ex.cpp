#include "string_ex.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "unicode_ex.h"

namespace MIVO {

namespace {

// "C" locale classes, independent of the process locale.
inline bool IsUpperByte(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool IsLowerByte(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline bool IsDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }
inline char ToUpperByte(char c)
{
    return IsLowerByte(static_cast<unsigned char>(c)) ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char ToLowerByte(char c)
{
    return IsUpperByte(static_cast<unsigned char>(c)) ? static_cast<char>(c - 'A' + 'a') : c;
}

template <typename Predicate>
bool AllBytes(const std::string& str, Predicate predicate)
{
    if (str.empty()) {
        return false;
    }
    for (char c : str) {
        if (!predicate(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string UpperStr(const std::string& str)
{
    std::string result = str;
    for (char& c : result) {
        c = ToUpperByte(c);
    }
    return result;
}

std::string LowerStr(const std::string& str)
{
    std::string result = str;
    for (char& c : result) {
        c = ToLowerByte(c);
    }
    return result;
}

std::string ReplaceStr(const std::string& str, const std::string& src, const std::string& dst)
{
    if (src.empty()) {
        return str;
    }
    std::string result = str;
    std::string::size_type pos = 0;
    while (pos <= result.size() && (pos = result.find(src, pos)) != std::string::npos) {
        result.replace(pos, src.size(), dst);
        pos += dst.size();
    }
    return result;
}

std::string TrimStr(const std::string& str, const char trimChar)
{
    if (str.size() == 1 && str[0] == trimChar) {
        return std::string();
    }
    std::string result = str;
    const std::string::size_type first = result.find_first_not_of(trimChar);
    if (first != std::string::npos) {
        result.erase(0, first);
    }
    const std::string::size_type last = result.find_last_not_of(trimChar);
    if (last != std::string::npos && last != result.size() - 1) {
        result.erase(last + 1);
    }
    return result;
}

std::string DexToHexString(int value, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    unsigned int bits = static_cast<unsigned int>(value);
    if (bits == 0) {
        return "0";
    }
    std::string result;
    while (bits != 0) {
        result.insert(result.begin(), digits[bits & 0xF]);
        bits >>= 4;
    }
    return result;
}

void SplitStr(const std::string& str, const std::string& sep, std::vector<std::string>& strs, bool canEmpty,
    bool needTrim)
{
    strs.clear();
    const std::string text = needTrim ? TrimStr(str, ' ') : str;
    auto append = [&](const std::string& piece) {
        std::string value = needTrim ? TrimStr(piece, ' ') : piece;
        if (!value.empty() || canEmpty) {
            strs.push_back(std::move(value));
        }
    };
    std::string::size_type start = 0;
    if (!sep.empty()) {
        std::string::size_type pos;
        while ((pos = text.find(sep, start)) != std::string::npos) {
            append(text.substr(start, pos - start));
            start = pos + sep.size();
        }
    }
    append(text.substr(start));
}

bool StrToInt(const std::string& str, int& value)
{
    if (str.empty() || (!IsDigitByte(static_cast<unsigned char>(str[0])) && str[0] != '-')) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long result = strtol(str.c_str(), &end, 10);
    if (end == str.c_str() || end != str.c_str() + str.size() || errno == ERANGE || result < INT_MIN ||
        result > INT_MAX) {
        return false;
    }
    value = static_cast<int>(result);
    return true;
}

bool IsNumericStr(const std::string& str)
{
    return AllBytes(str, IsDigitByte);
}

bool IsAlphaStr(const std::string& str)
{
    return AllBytes(str, [](unsigned char c) { return IsUpperByte(c) || IsLowerByte(c); });
}

bool IsUpperStr(const std::string& str)
{
    return AllBytes(str, IsUpperByte);
}

bool IsLowerStr(const std::string& str)
{
    return AllBytes(str, IsLowerByte);
}

bool IsSubStr(const std::string& str, const std::string& sub)
{
    if (str.empty() || sub.empty()) {
        return false;
    }
    return str.find(sub) != std::string::npos;
}

bool IsSameTextStr(const std::string& first, const std::string& second)
{
    return UpperStr(first) == UpperStr(second);
}

bool IsAsciiString(const std::string& str)
{
    for (char c : str) {
        if ((static_cast<unsigned char>(c) & 0x80) != 0) {
            return false;
        }
    }
    return true;
}

std::string::size_type GetFirstSubStrBetween(const std::string& str, const std::string& left,
    const std::string& right, std::string& sub)
{
    const std::string::size_type leftPos = left.empty() ? 0 : str.find(left);
    if (leftPos == std::string::npos) {
        return std::string::npos;
    }
    const std::string::size_type start = leftPos + left.size();
    const std::string::size_type rightPos = str.find(right, start);
    if (rightPos == std::string::npos) {
        return std::string::npos;
    }
    sub = str.substr(start, rightPos - start);
    return rightPos;
}

void GetSubStrBetween(const std::string& str, const std::string& left, const std::string& right,
    std::vector<std::string>& sub)
{
    std::string text = str;
    std::string piece;
    for (;;) {
        const std::string::size_type pos = GetFirstSubStrBetween(text, left, right, piece);
        if (pos == std::string::npos) {
            return;
        }
        sub.push_back(piece);
        // Without a left delimiter every pass would find the same place.
        if (left.empty()) {
            return;
        }
        text = text.substr(pos);
    }
}

std::u16string Str8ToStr16(const std::string& str)
{
    std::u16string str16;
    if (!String8ToString16(str, str16)) {
        return std::u16string();
    }
    return str16;
}

std::string Str16ToStr8(const std::u16string& str16)
{
    std::string str8;
    if (!String16ToString8(str16, str8)) {
        return std::string();
    }
    return str8;
}

}  // namespace MIVO
