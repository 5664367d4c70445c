// The platform log library. A record carries a log type, a level (3 debug,
// 4 info, 5 warn, 6 error, 7 fatal), a domain and a tag; the format is
// printf-like and a conversion shows its value only when marked
// "%{public}" or while masking is off.
//
// Switches are system parameters, read afresh by every call:
//   persist.vulog.private  (default true)  mask private arguments
//   persist.vulog.debug    (default false) show them anyway
//   persist.vulog.level    (default 3)     minimum level sent
#ifndef MIVO_PLATFORM_VULOG_LOG_H
#define MIVO_PLATFORM_VULOG_LOG_H

#include <stdarg.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

// Formats and sends one record. Returns the bytes sent, or -1 when tag or
// format is null, the level is not loggable, or the daemon is unreachable.
int VuLogPrint(int type, int level, unsigned int domain, const char* tag, const char* fmt, ...);

// The argument-list form of VuLogPrint.
int VuLogPrintArgs(int type, int level, unsigned int domain, const char* tag, const char* fmt, va_list ap);

// True when tag is not null and level lies in 3..7 and at or above
// persist.vulog.level.
bool VuLogIsLoggable(unsigned int domain, const char* tag, int level);

// persist.vulog.private; private arguments are masked while this is on and
// IsDebugOn() is off.
bool IsPrivateSwitchOn(void);

// persist.vulog.debug.
bool IsDebugOn(void);

#ifdef __cplusplus
}

namespace MIVO {
namespace VuviewDFX {

struct VuLogLabel {
  int type;
  unsigned int domain;
  const char* tag;
};

class VuLog {
 public:
  // Each sends at its level with the label's type, domain and tag; the
  // result is that of VuLogPrint.
  static int Debug(const VuLogLabel& label, const char* fmt, ...);
  static int Info(const VuLogLabel& label, const char* fmt, ...);
  static int Warn(const VuLogLabel& label, const char* fmt, ...);
  static int Error(const VuLogLabel& label, const char* fmt, ...);
  static int Fatal(const VuLogLabel& label, const char* fmt, ...);
};

}  // namespace VuviewDFX
}  // namespace MIVO
#endif

#endif  // MIVO_PLATFORM_VULOG_LOG_H
