// Helpers for 8-bit strings. Character classes and case mapping are those of
// the "C" locale, byte by byte. None of them logs.
#ifndef MIVO_BASE_STRING_EX_H
#define MIVO_BASE_STRING_EX_H

#include <string>
#include <vector>

namespace MIVO {

std::string UpperStr(const std::string& str);
std::string LowerStr(const std::string& str);
// Every occurrence of src replaced by dst; inserted text is not searched
// again. An empty src returns str unchanged.
std::string ReplaceStr(const std::string& str, const std::string& src, const std::string& dst);
// Removes leading and trailing runs of trimChar. A string of two or more
// bytes that are all trimChar is returned unchanged.
std::string TrimStr(const std::string& str, const char trimChar = ' ');
// The 32-bit two's-complement pattern in hexadecimal, without prefix.
std::string DexToHexString(int value, bool upper = true);
// Clears strs, then appends the pieces of str between occurrences of sep;
// empty pieces only with canEmpty, blanks trimmed with needTrim.
void SplitStr(const std::string& str, const std::string& sep, std::vector<std::string>& strs,
    bool canEmpty = false, bool needTrim = true);
// Strict decimal parse of the whole string into an int32; value is
// untouched on failure (no blanks, no '+').
bool StrToInt(const std::string& str, int& value);
bool IsNumericStr(const std::string& str);
bool IsAlphaStr(const std::string& str);
bool IsUpperStr(const std::string& str);
bool IsLowerStr(const std::string& str);
// False when either string is empty.
bool IsSubStr(const std::string& str, const std::string& sub);
bool IsSameTextStr(const std::string& first, const std::string& second);
bool IsAsciiString(const std::string& str);
// The first text between left and right into sub; returns the position of
// the right delimiter, or npos (sub untouched).
std::string::size_type GetFirstSubStrBetween(const std::string& str, const std::string& left,
    const std::string& right, std::string& sub);
// Appends every text between left and right; the right delimiter may serve
// as the next left one. With an empty left delimiter only the first text is
// taken.
void GetSubStrBetween(const std::string& str, const std::string& left, const std::string& right,
    std::vector<std::string>& sub);
// UTF-8 to UTF-16 and back; the empty string when the conversion fails.
std::u16string Str8ToStr16(const std::string& str);
std::string Str16ToStr8(const std::u16string& str16);

}  // namespace MIVO

#endif  // MIVO_BASE_STRING_EX_H
