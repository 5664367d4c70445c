// The platform log library. A record carries a log type, a level (3 debug,
// 4 info, 5 warn, 6 error, 7 fatal), a domain and a tag; the format is
// printf-like and a conversion shows its value only when marked
// "%{public}" or while masking is off.
//
// Switches are system parameters; every call answers by their current
// values (a write by any process is seen by the next call):
//   persist.vulog.private  (default true)  mask private arguments
//   persist.vulog.debug    (default false) show them anyway
//   persist.vulog.level    (default 3)     minimum level sent
#ifndef MIVO_PLATFORM_VULOG_LOG_H
#define MIVO_PLATFORM_VULOG_LOG_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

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

// The process's snapshot of the switches, read by the inline check below
// and written by the library only, under its sequence (odd while it
// changes, and while no snapshot may be trusted). It holds while the
// environment entries that named the parameter directory stand where they
// stood and the parameters' change count has not moved.
struct VuLogSwitchCache {
  unsigned int sequence;
  // Bits 0-3: the minimum level, clamped to 0..8; bit 4: private; bit 5: debug.
  unsigned int switches;
  char** environment;
  size_t firstIndex;
  const char* firstEntry;
  size_t secondIndex;
  const char* secondEntry;
  const uint64_t* changeCount;
  uint64_t count;
};
extern struct VuLogSwitchCache g_vuLogSwitchCache;

extern char** environ;

// Nonzero, with the packed switches in *switches, when the snapshot holds.
static inline int VuLogSnapshotSwitches(unsigned int* switches) {
  const struct VuLogSwitchCache* cache = &g_vuLogSwitchCache;
  unsigned int sequence = __atomic_load_n(&cache->sequence, __ATOMIC_ACQUIRE);
  char** environment = __atomic_load_n(&cache->environment, __ATOMIC_RELAXED);
  size_t firstIndex = __atomic_load_n(&cache->firstIndex, __ATOMIC_RELAXED);
  const char* firstEntry = __atomic_load_n(&cache->firstEntry, __ATOMIC_RELAXED);
  size_t secondIndex = __atomic_load_n(&cache->secondIndex, __ATOMIC_RELAXED);
  const char* secondEntry = __atomic_load_n(&cache->secondEntry, __ATOMIC_RELAXED);
  const uint64_t* changeCount = __atomic_load_n(&cache->changeCount, __ATOMIC_RELAXED);
  uint64_t count = __atomic_load_n(&cache->count, __ATOMIC_RELAXED);
  *switches = __atomic_load_n(&cache->switches, __ATOMIC_RELAXED);
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  if (__atomic_load_n(&cache->sequence, __ATOMIC_RELAXED) != sequence || (sequence & 1u) != 0) {
    return 0;
  }
  char** now = environ;
  return now == environment && now[firstIndex] == firstEntry && now[secondIndex] == secondEntry &&
         __atomic_load_n(changeCount, __ATOMIC_ACQUIRE) == count;
}

// VuLogIsLoggable with the common answer in line: the call is made only
// when the snapshot does not hold. Same results.
static inline bool VuLogIsLoggableInline(unsigned int domain, const char* tag, int level) {
  unsigned int switches;
  if (tag == NULL || level < 3 || level > 7) {
    return false;
  }
  if (__builtin_expect(VuLogSnapshotSwitches(&switches), 1)) {
    return level >= (int)(switches & 15u);
  }
  return (VuLogIsLoggable)(domain, tag, level);
}

// Callers get the inline form. A replacement of the library's functions (a
// test sink that takes their place in an executable) defines
// VULOG_REPLACEMENT before including this header; the library's cache then
// stays odd, as only the library's own functions refresh it, and every
// check asks the replacement.
#if !defined(VULOG_REPLACEMENT) && !defined(VULOG_LIBRARY)
#define VuLogIsLoggable(domain, tag, level) VuLogIsLoggableInline((domain), (tag), (level))
#endif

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
