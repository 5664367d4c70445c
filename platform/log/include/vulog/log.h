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

#if defined(__SSE2__) && __SIZEOF_POINTER__ == 8
#include <emmintrin.h>
#endif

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
// and published by the library only. A record is made once per binding of
// the parameter directory (and per content of the slots it watches) and
// never freed; only its count and switches move. It holds while the
// environment entries that named the parameter directory stand where they
// stood and the parameters' change count has not moved.
struct VuLogSwitchRecord {
  // The change count the switches were read at. The library stores the
  // switches, then the count; a check reads them the other way round, so
  // switches newer than the count it read come with a count that has
  // moved on, and the check fails.
  uint64_t count;
  // Bit n (n < 8) set when level n is loggable; bits 8-11: the minimum
  // level, clamped to 0..8; bit 12: private; bit 13: debug.
  uint64_t switches;
  const uint64_t* changeCount;
  // The array compared, and two neighbouring slots of it with what they
  // held: the entry that names the directory and the one after it, or,
  // when none does, the last entry and the terminating null.
  char** environment;
  char* const* slots;
  const char* entries[2] __attribute__((aligned(16)));
} __attribute__((aligned(64)));  // one cache line for a check to bring in
extern const struct VuLogSwitchRecord* g_vuLogSwitchRecord;

extern char** environ;

// Whether the two slots still hold the two entries. With SSE2 and 8-byte
// pointers both pairs are compared in one go: the check runs before every
// log line, and a pair of loads and compares less shows.
static inline int VuLogSlotsHold(const struct VuLogSwitchRecord* record) {
#if defined(__SSE2__) && __SIZEOF_POINTER__ == 8
  __m128i seen = _mm_loadu_si128((const __m128i*)record->slots);
  __m128i held = _mm_load_si128((const __m128i*)record->entries);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(seen, held)) == 0xFFFF;
#else
  return record->slots[0] == record->entries[0] && record->slots[1] == record->entries[1];
#endif
}

// Nonzero, with the packed switches in *switches, when the snapshot holds.
static inline int VuLogSnapshotSwitches(unsigned int* switches) {
  const struct VuLogSwitchRecord* record = __atomic_load_n(&g_vuLogSwitchRecord, __ATOMIC_ACQUIRE);
  // The slots are read only once the array is known to be the same one:
  // in another they might lie past its end.
  if (__builtin_expect(environ != record->environment, 0)) {
    return 0;
  }
  uint64_t count = __atomic_load_n(&record->count, __ATOMIC_ACQUIRE);
  *switches = (unsigned int)__atomic_load_n(&record->switches, __ATOMIC_ACQUIRE);
  if (__builtin_expect(!VuLogSlotsHold(record), 0)) {
    return 0;
  }
  return __builtin_expect(__atomic_load_n(record->changeCount, __ATOMIC_ACQUIRE) == count, 1);
}

// VuLogIsLoggable with the common answer in line: the call is made only
// when the snapshot does not hold. Same results.
static inline bool VuLogIsLoggableInline(unsigned int domain, const char* tag, int level) {
  unsigned int switches;
  if (tag == NULL || (unsigned int)level > 7u) {
    return false;
  }
  if (__builtin_expect(VuLogSnapshotSwitches(&switches), 1)) {
    return ((switches >> level) & 1u) != 0;
  }
  return (VuLogIsLoggable)(domain, tag, level);
}

// Callers get the inline form. A replacement of the library's functions (a
// test sink that takes their place in an executable) defines
// VULOG_REPLACEMENT before including this header; the library's cache then
// never holds, as only the library's own functions publish it, and every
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
