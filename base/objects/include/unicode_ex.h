// Conversions between UTF-8 and UTF-16 and the UTF-32 code-point helpers they
// are built from. The converters are lenient: they neither validate
// continuation bytes nor reject overlong forms; the only UTF-8 input they
// refuse is a final sequence whose lead byte promises more bytes than remain.
// UTF-16 to UTF-8 drops unpaired surrogates.
//
// Buffers returned by Char16ToChar8 and Char8ToChar16 come from calloc; the
// caller releases them with free.
#ifndef MIVO_BASE_UNICODE_EX_H
#define MIVO_BASE_UNICODE_EX_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace MIVO {

// UTF-8 length of a code point: 0 for surrogates and values above 0x10FFFF.
size_t Utf32CodePointUtf8Length(uint32_t codePoint);
// Writes the bytes-byte encoding of codePoint (bytes from 1 to 4).
void Utf32CodePointToUtf8(uint8_t* dst, uint32_t codePoint, size_t bytes);
// Decodes one sequence of the given length (1 to 4); 0xFFFF otherwise.
uint32_t Utf8ToUtf32CodePoint(const char* src, size_t length);

// UTF-8 bytes the conversion produces, without terminator; -1 for null, an
// empty input or a total above INT32_MAX.
int Utf16ToUtf8Length(const char16_t* str16, size_t str16Len);
// Converts into str8Len bytes, the terminator included; stops at the first
// character that does not fit with it.
void StrncpyStr16ToStr8(const char16_t* str16, size_t str16Len, char* str8, size_t str8Len);
char* Char16ToChar8(const char16_t* str16, size_t str16Len);
// False for an empty input; a zero unit ends the result.
bool String16ToString8(const std::u16string& str16, std::string& str8);

// UTF-16 units the conversion produces; 0 for an empty input, -1 (logged)
// for a truncated final sequence.
int Utf8ToUtf16Length(const char* str8, size_t str8Len);
// Converts into at most str16Len units without terminator; returns the
// position after the last unit written.
char16_t* Utf8ToUtf16(const char* str8, size_t str8Len, char16_t* str16, size_t str16Len);
// Converts into str16Len - 1 units and terminates.
void StrncpyStr8ToStr16(const char* str8, size_t str8Len, char16_t* str16, size_t str16Len);
char16_t* Char8ToChar16(const char* str8, size_t str8Len);
// False for an empty input; a zero byte ends the result.
bool String8ToString16(const std::string& str8, std::u16string& str16);

}  // namespace MIVO

#endif  // MIVO_BASE_UNICODE_EX_H
