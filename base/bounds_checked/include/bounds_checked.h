// Bounds-checked C memory, string, formatted output and formatted input
// functions. Every function takes the size of its destination, tests its
// arguments in a fixed order and, on failure, returns a result code and
// leaves the destination in a defined cleared state. Nothing here logs or
// keeps state between calls. Only the formatted functions may allocate: a
// floating-point field wider than 512 characters, the block buffer of a
// scanned file, a long scanned float text and the wide %[ set table; each is
// freed before the call returns.
#ifndef MIVO_BASE_BOUNDS_CHECKED_H
#define MIVO_BASE_BOUNDS_CHECKED_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef MIVO_ERRNO_T_DEFINED
#define MIVO_ERRNO_T_DEFINED
typedef int errno_t;
#endif

// Result codes. 150, 162 and 182 are 22, 34 and 54, each plus 128: the
// "_AND_CLEAR" forms mean the destination was cleared.
#ifndef EOK
#define EOK 0
#endif
#ifndef EINVAL
#define EINVAL 22
#endif
#ifndef ERANGE
#define ERANGE 34
#endif
#ifndef EINVAL_AND_CLEAR
#define EINVAL_AND_CLEAR (22 | 128)
#endif
#ifndef ERANGE_AND_CLEAR
#define ERANGE_AND_CLEAR (34 | 128)
#endif
#ifndef EOVERLAP_AND_CLEAR
#define EOVERLAP_AND_CLEAR (54 | 128)
#endif

// Largest destination size or count in bytes, and in wide elements.
#define SECUREC_STRING_MAX_LEN 0x7FFFFFFFUL
#define SECUREC_WCHAR_STRING_MAX_LEN (SECUREC_STRING_MAX_LEN / sizeof(wchar_t))

// Stores 0x0510 through verNumber when it is not null; returns "1.1.16".
const char* GetQwVarnelVersion(unsigned short* verNumber);

// ---- Memory ---------------------------------------------------------------
// Copies count bytes. Overlap, a null pointer or count > destMax fail; the
// "_AND_CLEAR" results zero all destMax bytes of dest.
errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
// Same contract; small copies are done inline.
errno_t memcpy_sOptAsm(void* dest, size_t destMax, const void* src, size_t count);
// Same as memcpy_sOptAsm, but the caller vouches that destMax is in range.
errno_t memcpy_sOptTc(void* dest, size_t destMax, const void* src, size_t count);
// Like memcpy_s, but overlapping ranges are allowed.
errno_t memmove_s(void* dest, size_t destMax, const void* src, size_t count);
// Fills count bytes with the low 8 bits of c; count > destMax fills all
// destMax bytes with c and returns ERANGE_AND_CLEAR.
errno_t memset_s(void* dest, size_t destMax, int c, size_t count);
errno_t memset_sOptAsm(void* dest, size_t destMax, int c, size_t count);
errno_t memset_sOptTc(void* dest, size_t destMax, int c, size_t count);
// destMax and count in wide elements.
errno_t wmemcpy_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count);
errno_t wmemmove_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count);

// ---- Strings --------------------------------------------------------------
// On failure the string functions store a terminator at dest[0] only.
errno_t strcpy_s(char* strDest, size_t destMax, const char* strSrc);
errno_t strncpy_s(char* strDest, size_t destMax, const char* strSrc, size_t count);
errno_t strcat_s(char* strDest, size_t destMax, const char* strSrc);
errno_t strncat_s(char* strDest, size_t destMax, const char* strSrc, size_t count);
errno_t wcscpy_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc);
errno_t wcsncpy_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc, size_t count);
errno_t wcscat_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc);
errno_t wcsncat_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc, size_t count);
// Classify (and clear) as strcpy_s / strncpy_s would; copy nothing.
errno_t strcpy_error(char* strDest, size_t destMax, const char* strSrc);
errno_t strncpy_error(char* strDest, size_t destMax, const char* strSrc, size_t count);

// Returns the next token of strToken (null: continue from *context), or
// null when there is none. State lives only in *context.
char* strtok_s(char* strToken, const char* strDelimit, char** context);
wchar_t* wcstok_s(wchar_t* strToken, const wchar_t* strDelimit, wchar_t** context);

// Reads one line of standard input into buffer (at most destMax - 1
// characters), strips trailing CR/LF; returns buffer, or null.
char* gets_s(char* buffer, size_t destMax);

// ---- Formatted output -----------------------------------------------------
// Engines: count is the room in characters, terminator included. Result:
// characters written without the terminator; -1 on a format error (dest
// emptied); -2 on truncation (the first count - 1 characters kept and
// terminated). %n and conversions outside the supported set are errors.
int SecVsnprintfImpl(char* string, size_t count, const char* format, va_list argList);
int SecVswprintfImpl(wchar_t* string, size_t count, const wchar_t* format, va_list argList);
// The C library's vsprintf, used by the engines for floating point.
int SecFormatFloat(char* strDest, const char* format, ...);

// Result: characters written, or -1 on any failure (dest emptied).
int sprintf_s(char* strDest, size_t destMax, const char* format, ...);
int vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList);
// Writes at most count characters. Truncation with destMax > count keeps
// the cut text and still returns -1.
int snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...);
int vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList);
// Truncation keeps destMax - 1 characters and returns destMax - 1.
int snprintf_truncated_s(char* strDest, size_t destMax, const char* format, ...);
int vsnprintf_truncated_s(char* strDest, size_t destMax, const char* format, va_list argList);
// destMax in wide characters.
int swprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, ...);
int vswprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, va_list argList);

// ---- Formatted input ------------------------------------------------------
// Every %c, %s and %[ destination pointer is followed by its size as an
// unsigned 32-bit number (in wide characters for a wide target). Result:
// fields assigned; -1 on bad arguments, on input ending before anything was
// assigned or matched, and on every format or parameter error.

// Input stream record of one call (lives on the caller's stack).
#define SECUREC_MEM_STR_FLAG 0x01U
#define SECUREC_FILE_STREAM_FLAG 0x02U
#define SECUREC_PIPE_STREAM_FLAG 0x04U
#define SECUREC_LOAD_FILE_TO_MEM_FLAG 0x08U
typedef struct {
  unsigned int flag;       // kind of stream (flags above)
  char* base;              // block buffer of a file stream, else null
  char* cur;               // current read position
  size_t count;            // bytes still unread
  FILE* pf;                // the file of a file or standard-input stream
  size_t fileRealRead;     // bytes consumed from the block buffer(s)
  long oriFilePos;         // file position at the first read, -1 if unknown
  unsigned int lastChar;   // pending partial wide character bytes (wide files)
  int fromStdin;           // set when pf is standard input read with fgetc
} SecFileStream;

int SecInputS(SecFileStream* stream, const char* cFormat, va_list argList);
int SecInputSW(SecFileStream* stream, const wchar_t* cFormat, va_list argList);
// Clears the first %c/%s/%[ destination of format (see vsscanf_s).
void SecClearDestBuf(const char* buffer, const char* format, va_list argList);
void SecClearDestBufW(const wchar_t* buffer, const wchar_t* format, va_list argList);

int sscanf_s(const char* buffer, const char* format, ...);
int vsscanf_s(const char* buffer, const char* format, va_list argList);
int scanf_s(const char* format, ...);
int vscanf_s(const char* format, va_list argList);
int fscanf_s(FILE* stream, const char* format, ...);
int vfscanf_s(FILE* stream, const char* format, va_list argList);
int swscanf_s(const wchar_t* buffer, const wchar_t* format, ...);
int vswscanf_s(const wchar_t* buffer, const wchar_t* format, va_list argList);
int wscanf_s(const wchar_t* format, ...);
int vwscanf_s(const wchar_t* format, va_list argList);
int fwscanf_s(FILE* stream, const wchar_t* format, ...);
int vfwscanf_s(FILE* stream, const wchar_t* format, va_list argList);

// In-line forms of memcpy_s, memmove_s and memset_s, switched on by
// MIVO_BOUNDS_CHECKED_INLINE=1 (this tree's build defines it for every user
// of the base; a C caller without it calls the exported functions). The
// checks are made in line and the work goes straight to the C library; any
// failing call is handed to the exported function, so result codes and the
// clearing of the destination are the same in both forms. The names stay
// the functions' own: memcpy_s(...) is the in-line form, (memcpy_s)(...)
// and &memcpy_s the exported one.
#if defined(MIVO_BOUNDS_CHECKED_INLINE) && MIVO_BOUNDS_CHECKED_INLINE

// Each test is its own branch: predicted, they cost next to nothing beside
// the call, where one combined condition would delay it.
static inline errno_t MivoMemcpySInline(void* dest, size_t destMax, const void* src, size_t count) {
  size_t d = (size_t)dest;
  size_t s = (size_t)src;
  if (__builtin_expect(count - 1 < destMax, 1) && __builtin_expect(destMax <= SECUREC_STRING_MAX_LEN, 1) &&
      __builtin_expect(dest != NULL, 1) && __builtin_expect(src != NULL, 1) &&
      __builtin_expect(d - s >= count, 1) && __builtin_expect(s - d >= count, 1)) {
    __builtin_memcpy(dest, src, count);
    return EOK;
  }
  return (memcpy_s)(dest, destMax, src, count);
}

static inline errno_t MivoMemmoveSInline(void* dest, size_t destMax, const void* src, size_t count) {
  if (__builtin_expect(destMax - 1 < SECUREC_STRING_MAX_LEN, 1) && __builtin_expect(dest != NULL, 1) &&
      __builtin_expect(src != NULL, 1) && __builtin_expect(count <= destMax, 1)) {
    __builtin_memmove(dest, src, count);
    return EOK;
  }
  return (memmove_s)(dest, destMax, src, count);
}

static inline errno_t MivoMemsetSInline(void* dest, size_t destMax, int c, size_t count) {
  if (__builtin_expect(dest != NULL, 1) && __builtin_expect(destMax <= SECUREC_STRING_MAX_LEN, 1) &&
      __builtin_expect(count <= destMax, 1)) {
    __builtin_memset(dest, c, count);
    return EOK;
  }
  return (memset_s)(dest, destMax, c, count);
}

#define memcpy_s(dest, destMax, src, count) MivoMemcpySInline((dest), (destMax), (src), (count))
#define memmove_s(dest, destMax, src, count) MivoMemmoveSInline((dest), (destMax), (src), (count))
#define memset_s(dest, destMax, c, count) MivoMemsetSInline((dest), (destMax), (c), (count))

#endif  // MIVO_BOUNDS_CHECKED_INLINE

#ifdef __cplusplus
}
#endif

#endif  // MIVO_BASE_BOUNDS_CHECKED_H
