// Bounds-checked memory and string functions. Each function runs its
// success test as one chain of comparisons and does the work at once; the
// classification of a failure lives in a separate, non-inlined function so
// the fast path stays small.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "bounds_checked.h"

namespace {

constexpr size_t kByteMax = SECUREC_STRING_MAX_LEN;
constexpr size_t kWideMax = SECUREC_WCHAR_STRING_MAX_LEN;

inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// True when [a, a + n) and [b, b + n) are disjoint, for n >= 1; equal
// addresses never are. Unsigned differences cover both orders at once.
inline bool Disjoint(const void* a, const void* b, size_t n) {
  uintptr_t x = Addr(a);
  uintptr_t y = Addr(b);
  return (x - y >= n) & (y - x >= n);
}

// The whole success test of the copy functions as one branch: count in
// 1 .. destMax, destMax in range (unless trusted), both pointers set, and
// the ranges disjoint.
inline bool CopyFastPath(void* dest, size_t destMax, const void* src, size_t count, bool checkMax) {
  return (count - 1 < destMax) & (!checkMax | (destMax <= kByteMax)) & (dest != nullptr) &
         (src != nullptr) & Disjoint(dest, src, count);
}

// Copies up to 64 bytes without a library call: word moves when both
// addresses are 8-byte aligned, bytes otherwise.
inline void SmallCopy(void* dest, const void* src, size_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(src);
  if (((Addr(d) | Addr(s)) & 7U) == 0) {
    while (count >= 8) {
      uint64_t word;
      __builtin_memcpy(&word, s, 8);
      __builtin_memcpy(d, &word, 8);
      d += 8;
      s += 8;
      count -= 8;
    }
  }
  while (count-- > 0) {
    *d++ = *s++;
  }
}

struct Block16 {
  uint64_t a, b;
};

// Copies 1..128 bytes of disjoint ranges with a few overlapping fixed-size
// moves, cheaper than the library call for such sizes.
inline void ShortCopy(void* dest, const void* src, size_t n) {
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(src);
  if (n > 64) {
    Block16 head[4];
    Block16 tail[4];
    __builtin_memcpy(head, s, 64);
    __builtin_memcpy(tail, s + n - 64, 64);
    __builtin_memcpy(d, head, 64);
    __builtin_memcpy(d + n - 64, tail, 64);
  } else if (n >= 16) {
    Block16 x, y;
    __builtin_memcpy(&x, s, 16);
    __builtin_memcpy(&y, s + n - 16, 16);
    if (n > 32) {
      Block16 u, v;
      __builtin_memcpy(&u, s + 16, 16);
      __builtin_memcpy(&v, s + n - 32, 16);
      __builtin_memcpy(d + 16, &u, 16);
      __builtin_memcpy(d + n - 32, &v, 16);
    }
    __builtin_memcpy(d, &x, 16);
    __builtin_memcpy(d + n - 16, &y, 16);
  } else if (n >= 8) {
    uint64_t x, y;
    __builtin_memcpy(&x, s, 8);
    __builtin_memcpy(&y, s + n - 8, 8);
    __builtin_memcpy(d, &x, 8);
    __builtin_memcpy(d + n - 8, &y, 8);
  } else if (n >= 4) {
    uint32_t x, y;
    __builtin_memcpy(&x, s, 4);
    __builtin_memcpy(&y, s + n - 4, 4);
    __builtin_memcpy(d, &x, 4);
    __builtin_memcpy(d + n - 4, &y, 4);
  } else {
    d[0] = s[0];
    d[n >> 1] = s[n >> 1];
    d[n - 1] = s[n - 1];
  }
}

// Fills 0..64 bytes the same way.
inline void ShortFill(void* dest, int c, size_t n) {
  auto* d = static_cast<unsigned char*>(dest);
  uint64_t pattern = 0x0101010101010101ULL * static_cast<unsigned char>(c);
  if (n >= 16) {
    Block16 block{pattern, pattern};
    __builtin_memcpy(d, &block, 16);
    __builtin_memcpy(d + n - 16, &block, 16);
    if (n > 32) {
      __builtin_memcpy(d + 16, &block, 16);
      __builtin_memcpy(d + n - 32, &block, 16);
    }
  } else if (n >= 8) {
    __builtin_memcpy(d, &pattern, 8);
    __builtin_memcpy(d + n - 8, &pattern, 8);
  } else if (n >= 4) {
    auto p4 = static_cast<uint32_t>(pattern);
    __builtin_memcpy(d, &p4, 4);
    __builtin_memcpy(d + n - 4, &p4, 4);
  } else if (n > 0) {
    d[0] = static_cast<unsigned char>(c);
    d[n >> 1] = static_cast<unsigned char>(c);
    d[n - 1] = static_cast<unsigned char>(c);
  }
}

inline void SmallFill(void* dest, int c, size_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  auto byte = static_cast<unsigned char>(c);
  while (count-- > 0) {
    *d++ = byte;
  }
}

inline size_t Len(const char* s, size_t bound) { return strnlen(s, bound); }
inline size_t Len(const wchar_t* s, size_t bound) { return wcsnlen(s, bound); }

// The memory functions clear all destMax bytes; the string functions store
// one terminator at dest[0]. Both return the result they are given.
inline errno_t ClearMemory(void* dest, size_t destMax, errno_t result) {
  std::memset(dest, 0, destMax);
  return result;
}

template <typename CharT>
inline errno_t ClearString(CharT* dest, errno_t result) {
  dest[0] = 0;
  return result;
}

// Tests 1 to 4 of memcpy_s and memmove_s: destMax, dest, src, count. EOK
// when all pass.
inline errno_t MemoryArgsError(void* dest, size_t destMax, const void* src, size_t count) {
  if (destMax == 0 || destMax > kByteMax) {
    return ERANGE;
  }
  if (dest == nullptr) {
    return EINVAL;
  }
  if (src == nullptr) {
    return ClearMemory(dest, destMax, EINVAL_AND_CLEAR);
  }
  if (count > destMax) {
    return ClearMemory(dest, destMax, ERANGE_AND_CLEAR);
  }
  return EOK;
}

// The first three tests of every string function: destMax, dest, src.
// EOK when all pass.
template <typename CharT>
inline errno_t StringArgsError(CharT* dest, size_t destMax, const CharT* src, size_t maxLen) {
  if (destMax == 0 || destMax > maxLen) {
    return ERANGE;
  }
  if (dest == nullptr) {
    return EINVAL;
  }
  if (src == nullptr) {
    return ClearString(dest, EINVAL_AND_CLEAR);
  }
  return EOK;
}

// Whether len characters and the terminator after them can be copied: the
// ranges must lie strictly apart, as the terminator goes to dest[len].
template <typename CharT>
inline bool ApartForCopy(const CharT* dest, const CharT* src, size_t len) {
  return Disjoint(dest, src, len * sizeof(CharT) + 1);
}

// Classifies a memcpy_s call whose fast path failed.
__attribute__((noinline)) errno_t SecMemcpyError(void* dest, size_t destMax, const void* src,
                                                 size_t count) {
  errno_t result = MemoryArgsError(dest, destMax, src, count);
  if (result != EOK) {
    return result;
  }
  uintptr_t d = Addr(dest);
  uintptr_t s = Addr(src);
  if ((s < d && d < s + count) || (d < s && s < d + count)) {
    return ClearMemory(dest, destMax, EOVERLAP_AND_CLEAR);
  }
  return EOK;
}

// memcpy_s and its variants: kCheckMax says whether the fast path tests
// destMax; copies of up to kInlineMax bytes use kCopy, not the library.
template <bool kCheckMax, size_t kInlineMax, void (*kCopy)(void*, const void*, size_t)>
inline errno_t CopyMemory(void* dest, size_t destMax, const void* src, size_t count) {
  if (CopyFastPath(dest, destMax, src, count, kCheckMax)) {
    if (count <= kInlineMax) {
      kCopy(dest, src, count);
    } else {
      std::memcpy(dest, src, count);
    }
    return EOK;
  }
  return SecMemcpyError(dest, destMax, src, count);
}

__attribute__((noinline)) errno_t SecMemsetError(void* dest, size_t destMax, int c) {
  if (destMax == 0 || destMax > kByteMax) {
    return ERANGE;
  }
  if (dest == nullptr) {
    return EINVAL;
  }
  std::memset(dest, c, destMax);
  return ERANGE_AND_CLEAR;
}

// memset_s and its variants, in the same way as CopyMemory.
template <bool kCheckMax, size_t kInlineMax, void (*kFill)(void*, int, size_t)>
inline errno_t FillMemory(void* dest, size_t destMax, int c, size_t count) {
  if ((dest != nullptr) & (!kCheckMax | (destMax <= kByteMax)) & (count <= destMax)) {
    if (count <= kInlineMax) {
      kFill(dest, c, count);
    } else {
      std::memset(dest, c, count);
    }
    return EOK;
  }
  return SecMemsetError(dest, destMax, c);
}

// wmemcpy_s and wmemmove_s: the element limits, then the byte function,
// which classifies null pointers and overlap.
inline errno_t WideMemory(errno_t (*byteFunction)(void*, size_t, const void*, size_t), wchar_t* dest,
                          size_t destMax, const wchar_t* src, size_t count) {
  if (destMax == 0 || destMax > kWideMax) {
    return ERANGE;
  }
  if (count > destMax) {
    if (dest == nullptr) {
      return ERANGE;
    }
    return ClearMemory(dest, destMax * sizeof(wchar_t), ERANGE_AND_CLEAR);
  }
  return byteFunction(dest, destMax * sizeof(wchar_t), src, count * sizeof(wchar_t));
}

template <typename CharT>
errno_t CpyError(CharT* dest, size_t destMax, const CharT* src, size_t maxLen) {
  errno_t result = StringArgsError(dest, destMax, src, maxLen);
  if (result == EOK && Len(src, destMax) == destMax) {
    return ClearString(dest, ERANGE_AND_CLEAR);
  }
  return result;
}

// strcpy_s and wcscpy_s. Copies of up to 32 bytes avoid the library call.
template <typename CharT>
errno_t CpyImpl(CharT* dest, size_t destMax, const CharT* src, size_t maxLen) {
  if (dest != src && dest != nullptr && src != nullptr && destMax - 1 < maxLen) {
    size_t len = Len(src, destMax);
    if (len < destMax) {
      if (!ApartForCopy(dest, src, len)) {
        return ClearString(dest, EOVERLAP_AND_CLEAR);
      }
      const size_t bytes = (len + 1) * sizeof(CharT);
      if (bytes <= 32) {
        SmallCopy(dest, src, bytes);
      } else {
        std::memcpy(dest, src, bytes);
      }
      return EOK;
    }
  }
  return CpyError(dest, destMax, src, maxLen);
}

// The appending functions of both widths share one algorithm; a null
// count means "bounded by the room left" (strcat), else strncat.
template <typename CharT>
errno_t CatImpl(CharT* dest, size_t destMax, const CharT* src, const size_t* count, size_t maxLen) {
  errno_t result = StringArgsError(dest, destMax, src, maxLen);
  if (result != EOK) {
    return result;
  }
  if (count != nullptr && *count > maxLen) {
    return ClearString(dest, ERANGE_AND_CLEAR);
  }
  size_t destLen = Len(dest, destMax);
  size_t srcLen = Len(src, count == nullptr ? destMax - destLen : *count);
  uintptr_t d = Addr(dest);
  uintptr_t s = Addr(src);
  const size_t unit = sizeof(CharT);
  if ((d < s && d + (destLen + srcLen) * unit >= s) || (s < d && s + srcLen * unit >= d)) {
    const bool unterminated = destLen == destMax && s >= d + destLen * unit;
    return ClearString(dest, unterminated ? EINVAL_AND_CLEAR : EOVERLAP_AND_CLEAR);
  }
  if (dest == src || destLen + srcLen >= destMax) {
    return ClearString(dest, destLen == destMax ? EINVAL_AND_CLEAR : ERANGE_AND_CLEAR);
  }
  std::memcpy(dest + destLen, src, srcLen * unit);
  dest[destLen + srcLen] = 0;
  return EOK;
}

template <typename CharT>
errno_t NcpyError(CharT* dest, size_t destMax, const CharT* src, size_t count, size_t maxLen) {
  errno_t result = StringArgsError(dest, destMax, src, maxLen);
  if (result != EOK) {
    return result;
  }
  if (count > maxLen) {
    return ClearString(dest, ERANGE_AND_CLEAR);
  }
  if (count == 0) {
    return ClearString(dest, EOK);
  }
  if (Len(src, count) + 1 > destMax) {
    return ClearString(dest, ERANGE_AND_CLEAR);
  }
  return EOK;
}

template <typename CharT>
errno_t NcpyImpl(CharT* dest, size_t destMax, const CharT* src, size_t count, size_t maxLen,
                 bool cutInPlace) {
  if (dest != nullptr && src != nullptr && destMax - 1 < maxLen && count - 1 < maxLen) {
    size_t len;
    if (count < destMax) {
      len = Len(src, count);
    } else {
      len = Len(src, destMax);
      if (len == destMax) {
        return ClearString(dest, ERANGE_AND_CLEAR);
      }
    }
    if (dest == src) {
      // The wide form leaves the string alone; the byte form cuts it to len.
      if (cutInPlace) {
        dest[len] = 0;
      }
      return EOK;
    }
    if (!ApartForCopy(dest, src, len)) {
      return ClearString(dest, EOVERLAP_AND_CLEAR);
    }
    std::memcpy(dest, src, len * sizeof(CharT));
    dest[len] = 0;
    return EOK;
  }
  return NcpyError(dest, destMax, src, count, maxLen);
}

}  // namespace

extern "C" {

const char* GetQwVarnelVersion(unsigned short* verNumber) {
  if (verNumber != nullptr) {
    *verNumber = 0x0510;
  }
  return "1.1.16";
}

errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
  return CopyMemory<true, 128, ShortCopy>(dest, destMax, src, count);
}

errno_t memcpy_sOptAsm(void* dest, size_t destMax, const void* src, size_t count) {
  return CopyMemory<true, 64, SmallCopy>(dest, destMax, src, count);
}

errno_t memcpy_sOptTc(void* dest, size_t destMax, const void* src, size_t count) {
  return CopyMemory<false, 64, SmallCopy>(dest, destMax, src, count);
}

errno_t memmove_s(void* dest, size_t destMax, const void* src, size_t count) {
  errno_t result = MemoryArgsError(dest, destMax, src, count);
  if (result == EOK && dest != src && count != 0) {
    std::memmove(dest, src, count);
  }
  return result;
}

errno_t memset_s(void* dest, size_t destMax, int c, size_t count) {
  return FillMemory<true, 64, ShortFill>(dest, destMax, c, count);
}

errno_t memset_sOptAsm(void* dest, size_t destMax, int c, size_t count) {
  return FillMemory<true, 32, SmallFill>(dest, destMax, c, count);
}

errno_t memset_sOptTc(void* dest, size_t destMax, int c, size_t count) {
  return FillMemory<false, 32, SmallFill>(dest, destMax, c, count);
}

errno_t wmemcpy_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count) {
  return WideMemory(memcpy_s, dest, destMax, src, count);
}

errno_t wmemmove_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count) {
  return WideMemory(memmove_s, dest, destMax, src, count);
}

errno_t strcpy_error(char* strDest, size_t destMax, const char* strSrc) {
  return CpyError(strDest, destMax, strSrc, kByteMax);
}

errno_t strcpy_s(char* strDest, size_t destMax, const char* strSrc) {
  return CpyImpl(strDest, destMax, strSrc, kByteMax);
}

errno_t strncpy_error(char* strDest, size_t destMax, const char* strSrc, size_t count) {
  return NcpyError(strDest, destMax, strSrc, count, kByteMax);
}

errno_t strncpy_s(char* strDest, size_t destMax, const char* strSrc, size_t count) {
  return NcpyImpl(strDest, destMax, strSrc, count, kByteMax, true);
}

errno_t strcat_s(char* strDest, size_t destMax, const char* strSrc) {
  return CatImpl(strDest, destMax, strSrc, nullptr, kByteMax);
}

errno_t strncat_s(char* strDest, size_t destMax, const char* strSrc, size_t count) {
  return CatImpl(strDest, destMax, strSrc, &count, kByteMax);
}

errno_t wcscpy_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc) {
  return CpyImpl(strDest, destMax, strSrc, kWideMax);
}

errno_t wcsncpy_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc, size_t count) {
  return NcpyImpl(strDest, destMax, strSrc, count, kWideMax, false);
}

errno_t wcscat_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc) {
  return CatImpl(strDest, destMax, strSrc, nullptr, kWideMax);
}

errno_t wcsncat_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc, size_t count) {
  return CatImpl(strDest, destMax, strSrc, &count, kWideMax);
}

}  // extern "C"

namespace {

template <typename CharT>
bool IsDelimiter(CharT c, const CharT* delimit) {
  for (; *delimit != 0; ++delimit) {
    if (*delimit == c) {
      return true;
    }
  }
  return false;
}

template <typename CharT>
CharT* TokImpl(CharT* token, const CharT* delimit, CharT** context) {
  if (delimit == nullptr || context == nullptr) {
    return nullptr;
  }
  CharT* pos = token;
  if (pos == nullptr) {
    pos = *context;
    if (pos == nullptr) {
      return nullptr;
    }
  }
  while (*pos != 0 && IsDelimiter(*pos, delimit)) {
    ++pos;
  }
  if (*pos == 0) {
    *context = pos;
    return nullptr;
  }
  CharT* start = pos;
  while (*pos != 0 && !IsDelimiter(*pos, delimit)) {
    ++pos;
  }
  if (*pos != 0) {
    *pos = 0;
    *context = pos + 1;
  } else {
    *context = pos;
  }
  return start;
}

}  // namespace

extern "C" {

char* strtok_s(char* strToken, const char* strDelimit, char** context) {
  return TokImpl(strToken, strDelimit, context);
}

wchar_t* wcstok_s(wchar_t* strToken, const wchar_t* strDelimit, wchar_t** context) {
  return TokImpl(strToken, strDelimit, context);
}

char* gets_s(char* buffer, size_t destMax) {
  if (buffer == nullptr || destMax == 0 || destMax > kByteMax) {
    return nullptr;
  }
  if (std::fgets(buffer, static_cast<int>(destMax), stdin) == nullptr) {
    return nullptr;
  }
  size_t len = strnlen(buffer, destMax);
  while (len > 0 && (buffer[len - 1] == '\r' || buffer[len - 1] == '\n')) {
    buffer[--len] = '\0';
  }
  return buffer;
}

}  // extern "C"
