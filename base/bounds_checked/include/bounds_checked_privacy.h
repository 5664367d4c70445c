// Bounded formatter with privacy masking, used by the log clients. A
// conversion may carry "{public}" or "{private}" right after its '%';
// unmarked conversions are private. While the privacy switch is on every
// private conversion consumes its argument and writes "<private>".
#ifndef MIVO_BASE_BOUNDS_CHECKED_PRIVACY_H
#define MIVO_BASE_BOUNDS_CHECKED_PRIVACY_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Output stream of the formatting engines: the write position and how many
// characters may still be stored (terminator included).
typedef struct {
  int count;
  char* cur;
} SecPrintfStream;

// Engine: characters written (no terminator is stored); -1 on a format
// error or when the output did not fit.
int SecOutputPS(SecPrintfStream* stream, int priv, const char* format, va_list argList);

// Arguments and results as vsnprintf_s; priv non-zero turns masking on.
// count may also be (size_t)-1, meaning "as much as fits".
int vsnprintfp_s(char* strDest, size_t destMax, size_t count, int priv, const char* format,
                 va_list argList);

#ifdef __cplusplus
}
#endif

#endif  // MIVO_BASE_BOUNDS_CHECKED_PRIVACY_H
