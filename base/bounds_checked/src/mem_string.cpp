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

size_t WideLen(const wchar_t* s, size_t bound) {
  size_t n = 0;
  while (n < bound && s[n] != L'\0') {
    ++n;
  }
  return n;
}

inline size_t Len(const char* s, size_t bound) { return strnlen(s, bound); }
inline size_t Len(const wchar_t* s, size_t bound) { return WideLen(s, bound); }

// The appending functions of both widths share one algorithm; a null
// count means "bounded by the room left" (strcat), else strncat.
template <typename CharT>
errno_t CatImpl(CharT* dest, size_t destMax, const CharT* src, const size_t* count, size_t maxLen) {
  if (destMax == 0 || destMax > maxLen) {
    return ERANGE;
  }
  if (dest == nullptr) {
    return EINVAL;
  }
  if (src == nullptr) {
    dest[0] = 0;
    return EINVAL_AND_CLEAR;
  }
  if (count != nullptr && *count > maxLen) {
    dest[0] = 0;
    return ERANGE_AND_CLEAR;
  }
  size_t destLen = Len(dest, destMax);
  size_t srcLen = Len(src, count == nullptr ? destMax - destLen : *count);
  uintptr_t d = Addr(dest);
  uintptr_t s = Addr(src);
  const size_t unit = sizeof(CharT);
  if ((d < s && d + (destLen + srcLen) * unit >= s) || (s < d && s + srcLen * unit >= d)) {
    dest[0] = 0;
    if (destLen == destMax && s >= d + destLen * unit) {
      return EINVAL_AND_CLEAR;
    }
    return EOVERLAP_AND_CLEAR;
  }
  if (dest == src || destLen + srcLen >= destMax) {
    dest[0] = 0;
    return destLen == destMax ? EINVAL_AND_CLEAR : ERANGE_AND_CLEAR;
  }
  std::memcpy(dest + destLen, src, srcLen * unit);
  dest[destLen + srcLen] = 0;
  return EOK;
}

template <typename CharT>
errno_t NcpyError(CharT* dest, size_t destMax, const CharT* src, size_t count, size_t maxLen) {
  if (destMax == 0 || destMax > maxLen) {
    return ERANGE;
  }
  if (dest == nullptr) {
    return EINVAL;
  }
  if (src == nullptr) {
    dest[0] = 0;
    return EINVAL_AND_CLEAR;
  }
  if (count > maxLen) {
    dest[0] = 0;
    return ERANGE_AND_CLEAR;
  }
  if (count == 0) {
    dest[0] = 0;
    return EOK;
  }
  if (Len(src, count) + 1 > destMax) {
    dest[0] = 0;
    return ERANGE_AND_CLEAR;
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
        dest[0] = 0;
        return ERANGE_AND_CLEAR;
      }
    }
    if (dest == src) {
      // The wide form leaves the string alone; the byte form cuts it to len.
      if (cutInPlace) {
        dest[len] = 0;
      }
      return EOK;
    }
    uintptr_t d = Addr(dest);
    uintptr_t s = Addr(src);
    const size_t span = len * sizeof(CharT);
    if ((s < d && s + span < d) || (d < s && d + span < s)) {
      std::memcpy(dest, src, span);
      dest[len] = 0;
      return EOK;
    }
    dest[0] = 0;
    return EOVERLAP_AND_CLEAR;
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

// Classifies a memcpy_s call whose fast path failed.
__attribute__((noinline)) static errno_t SecMemcpyError(void* dest, size_t destMax, const void* src,
                                                        size_t count) {
  if (destMax == 0 || destMax > kByteMax) {
    return ERANGE;
  }
  if (dest == nullptr) {
    return EINVAL;
  }
  if (src == nullptr) {
    std::memset(dest, 0, destMax);
    return EINVAL_AND_CLEAR;
  }
  if (count > destMax) {
    std::memset(dest, 0, destMax);
    return ERANGE_AND_CLEAR;
  }
  uintptr_t d = Addr(dest);
  uintptr_t s = Addr(src);
  if ((s < d && d < s + count) || (d < s && s < d + count)) {
    std::memset(dest, 0, destMax);
    return EOVERLAP_AND_CLEAR;
  }
  return EOK;
}

errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
  if (CopyFastPath(dest, destMax, src, count, true)) {
    if (count <= 128) {
      ShortCopy(dest, src, count);
    } else {
      std::memcpy(dest, src, count);
    }
    return EOK;
  }
  return SecMemcpyError(dest, destMax, src, count);
}

errno_t memcpy_sOptAsm(void* dest, size_t destMax, const void* src, size_t count) {
  if (CopyFastPath(dest, destMax, src, count, true)) {
    if (count <= 64) {
      SmallCopy(dest, src, count);
    } else {
      std::memcpy(dest, src, count);
    }
    return EOK;
  }
  return SecMemcpyError(dest, destMax, src, count);
}

errno_t memcpy_sOptTc(void* dest, size_t destMax, const void* src, size_t count) {
  if (CopyFastPath(dest, destMax, src, count, false)) {
    if (count <= 64) {
      SmallCopy(dest, src, count);
    } else {
      std::memcpy(dest, src, count);
    }
    return EOK;
  }
  return SecMemcpyError(dest, destMax, src, count);
}

errno_t memmove_s(void* dest, size_t destMax, const void* src, size_t count) {
  if (destMax == 0 || destMax > kByteMax) {
    return ERANGE;
  }
  if (dest == nullptr) {
    return EINVAL;
  }
  if (src == nullptr) {
    std::memset(dest, 0, destMax);
    return EINVAL_AND_CLEAR;
  }
  if (count > destMax) {
    std::memset(dest, 0, destMax);
    return ERANGE_AND_CLEAR;
  }
  if (dest != src && count != 0) {
    std::memmove(dest, src, count);
  }
  return EOK;
}

__attribute__((noinline)) static errno_t SecMemsetError(void* dest, size_t destMax, int c,
                                                        size_t count) {
  (void)count;
  if (destMax == 0 || destMax > kByteMax) {
    return ERANGE;
  }
  if (dest == nullptr) {
    return EINVAL;
  }
  std::memset(dest, c, destMax);
  return ERANGE_AND_CLEAR;
}

errno_t memset_s(void* dest, size_t destMax, int c, size_t count) {
  if ((dest != nullptr) & (destMax <= kByteMax) & (count <= destMax)) {
    if (count <= 64) {
      ShortFill(dest, c, count);
    } else {
      std::memset(dest, c, count);
    }
    return EOK;
  }
  return SecMemsetError(dest, destMax, c, count);
}

errno_t memset_sOptAsm(void* dest, size_t destMax, int c, size_t count) {
  if (dest != nullptr && destMax <= kByteMax && count <= destMax) {
    if (count <= 32) {
      SmallFill(dest, c, count);
    } else {
      std::memset(dest, c, count);
    }
    return EOK;
  }
  return SecMemsetError(dest, destMax, c, count);
}

errno_t memset_sOptTc(void* dest, size_t destMax, int c, size_t count) {
  if (dest != nullptr && count <= destMax) {
    if (count <= 32) {
      SmallFill(dest, c, count);
    } else {
      std::memset(dest, c, count);
    }
    return EOK;
  }
  return SecMemsetError(dest, destMax, c, count);
}

errno_t wmemcpy_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count) {
  if (destMax == 0 || destMax > kWideMax) {
    return ERANGE;
  }
  if (count > destMax) {
    if (dest == nullptr) {
      return ERANGE;
    }
    std::memset(dest, 0, destMax * sizeof(wchar_t));
    return ERANGE_AND_CLEAR;
  }
  return memcpy_s(dest, destMax * sizeof(wchar_t), src, count * sizeof(wchar_t));
}

errno_t wmemmove_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count) {
  if (destMax == 0 || destMax > kWideMax) {
    return ERANGE;
  }
  if (count > destMax) {
    if (dest == nullptr) {
      return ERANGE;
    }
    std::memset(dest, 0, destMax * sizeof(wchar_t));
    return ERANGE_AND_CLEAR;
  }
  return memmove_s(dest, destMax * sizeof(wchar_t), src, count * sizeof(wchar_t));
}

errno_t strcpy_error(char* strDest, size_t destMax, const char* strSrc) {
  if (destMax == 0 || destMax > kByteMax) {
    return ERANGE;
  }
  if (strDest == nullptr) {
    return EINVAL;
  }
  if (strSrc == nullptr) {
    strDest[0] = '\0';
    return EINVAL_AND_CLEAR;
  }
  if (strnlen(strSrc, destMax) == destMax) {
    strDest[0] = '\0';
    return ERANGE_AND_CLEAR;
  }
  return EOK;
}

errno_t strcpy_s(char* strDest, size_t destMax, const char* strSrc) {
  if (strDest != strSrc && strDest != nullptr && strSrc != nullptr && destMax - 1 < kByteMax) {
    size_t len = strnlen(strSrc, destMax);
    if (len < destMax) {
      ++len;
      if (!Disjoint(strDest, strSrc, len)) {
        strDest[0] = '\0';
        return EOVERLAP_AND_CLEAR;
      }
      if (len <= 32) {
        SmallCopy(strDest, strSrc, len);
      } else {
        std::memcpy(strDest, strSrc, len);
      }
      return EOK;
    }
  }
  return strcpy_error(strDest, destMax, strSrc);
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
  if (destMax == 0 || destMax > kWideMax) {
    return ERANGE;
  }
  if (strDest == nullptr) {
    return EINVAL;
  }
  if (strSrc == nullptr) {
    strDest[0] = L'\0';
    return EINVAL_AND_CLEAR;
  }
  size_t len = WideLen(strSrc, destMax);
  if (len == destMax) {
    strDest[0] = L'\0';
    return ERANGE_AND_CLEAR;
  }
  if (strDest == strSrc) {
    return EOK;
  }
  uintptr_t d = Addr(strDest);
  uintptr_t s = Addr(strSrc);
  const size_t span = len * sizeof(wchar_t);
  if ((s < d && s + span < d) || (d < s && d + span < s)) {
    std::memcpy(strDest, strSrc, span + sizeof(wchar_t));
    return EOK;
  }
  strDest[0] = L'\0';
  return EOVERLAP_AND_CLEAR;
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
