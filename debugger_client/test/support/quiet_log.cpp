// A log sink that formats every line and drops it, for fuzz targets and
// benchmarks: it takes the place of the platform log's calls in the
// executable, so no parameter is read and nothing is sent.
#include <stdarg.h>
#include <stdio.h>

#include <string>

// Replaces the library: its functions are defined here. The library's
// switch cache is never refreshed then (only its own functions do that),
// so every check made in line comes here.
#define VULOG_REPLACEMENT
#include "vulog/log.h"

namespace {

int Format(const char* fmt, va_list ap) {
  if (fmt == nullptr) {
    return -1;
  }
  // Drop the privacy markers, which the C library does not know.
  std::string plain;
  for (const char* p = fmt; *p != '\0'; p++) {
    if (p[0] == '%' && p[1] == '{') {
      const char* close = p + 2;
      while (*close != '\0' && *close != '}') {
        close++;
      }
      plain.push_back('%');
      p = *close == '}' ? close : close - 1;
      continue;
    }
    plain.push_back(*p);
  }
  char line[1024];
  return vsnprintf(line, sizeof(line), plain.c_str(), ap);
}

}  // namespace

extern "C" {


bool VuLogIsLoggable(unsigned int, const char* tag, int level) { return tag != nullptr && level >= 3 && level <= 7; }

bool IsPrivateSwitchOn(void) { return true; }

bool IsDebugOn(void) { return false; }

int VuLogPrintArgs(int, int, unsigned int, const char*, const char* fmt, va_list ap) { return Format(fmt, ap); }

int VuLogPrint(int type, int level, unsigned int domain, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = VuLogPrintArgs(type, level, domain, tag, fmt, ap);
  va_end(ap);
  return n;
}

}  // extern "C"

namespace MIVO {
namespace VuviewDFX {

#define QUIET_LEVEL(name)                                       \
  int VuLog::name(const VuLogLabel&, const char* fmt, ...) {   \
    va_list ap;                                                 \
    va_start(ap, fmt);                                          \
    int n = Format(fmt, ap);                                    \
    va_end(ap);                                                 \
    return n;                                                   \
  }
QUIET_LEVEL(Debug)
QUIET_LEVEL(Info)
QUIET_LEVEL(Warn)
QUIET_LEVEL(Error)
QUIET_LEVEL(Fatal)
#undef QUIET_LEVEL

}  // namespace VuviewDFX
}  // namespace MIVO
