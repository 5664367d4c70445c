#include "vulog/log.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "bounds_checked.h"
#include "bounds_checked_privacy.h"
#include "parameter_watch.h"
#include "parameters.h"
#include "vulog_wire.h"

namespace {

constexpr int kLevelDebug = 3;
constexpr int kLevelInfo = 4;
constexpr int kLevelWarn = 5;
constexpr int kLevelError = 6;
constexpr int kLevelFatal = 7;

// Starts the text of a record whose format could not be used.
constexpr const char* kBadFormatMarker = "[unformatted] ";

// The format with every marker other than "{public}" and "{private}" read
// as "{private}" (a misspelt "{pubilc}" included): the base formatter
// refuses unknown markers, and a line would otherwise arrive unformatted.
// False when the format needs no change.
bool WithUnknownMarkersPrivate(const char* fmt, std::string* fixed) {
  bool changed = false;
  const char* p = fmt;
  while (*p != '\0') {
    if (p[0] == '%' && p[1] == '%') {
      fixed->append(p, 2);
      p += 2;
      continue;
    }
    if (p[0] == '%' && p[1] == '{') {
      const char* close = strchr(p + 2, '}');
      if (close != nullptr) {
        std::string marker(p + 2, static_cast<size_t>(close - p - 2));
        if (marker != "public" && marker != "private") {
          fixed->append("%{private}");
          p = close + 1;
          changed = true;
          continue;
        }
      }
    }
    fixed->push_back(*p);
    ++p;
  }
  return changed;
}

struct Switches {
  bool privateOn = true;
  bool debugOn = false;
  int minLevel = kLevelDebug;
};

Switches ReadSwitches() {
  Switches s;
  s.privateOn = MIVO::system::GetBoolParameter("persist.vulog.private", true);
  s.debugOn = MIVO::system::GetBoolParameter("persist.vulog.debug", false);
  s.minLevel = MIVO::system::GetIntParameter("persist.vulog.level", kLevelDebug);
  return s;
}

// Switches packed as the inline check reads them; the minimum level is
// clamped to 0..8, which keeps every comparison with levels 3..7.
unsigned int PackForCache(const Switches& s) {
  unsigned int level = s.minLevel < 0 ? 0U : s.minLevel > kLevelFatal + 1 ? kLevelFatal + 1 : s.minLevel;
  return level | (s.privateOn ? 1U << 4 : 0U) | (s.debugOn ? 1U << 5 : 0U);
}

Switches UnpackFromCache(unsigned int packed) {
  Switches s;
  s.minLevel = static_cast<int>(packed & 15U);
  s.privateOn = (packed & (1U << 4)) != 0;
  s.debugOn = (packed & (1U << 5)) != 0;
  return s;
}

std::mutex g_refreshLock;

// Called with g_refreshLock held. The snapshot is trusted only when the
// parameters are shared between processes (else writes by others would go
// unseen) and the environment exists.
void Publish(const MIVO::system::ParameterBinding& binding, uint64_t count, const Switches& switches) {
  VuLogSwitchCache& cache = g_vuLogSwitchCache;
  unsigned int sequence = __atomic_load_n(&cache.sequence, __ATOMIC_RELAXED) | 1U;
  __atomic_store_n(&cache.sequence, sequence, __ATOMIC_RELAXED);
  __atomic_thread_fence(__ATOMIC_RELEASE);
  if (!binding.shared || binding.environment == nullptr) {
    return;  // left odd: every check reads afresh
  }
  size_t secondIndex = binding.index;
  const char* secondEntry = binding.entry;
  if (binding.entry == nullptr && binding.index > 0) {
    secondIndex = binding.index - 1;
    secondEntry = binding.last;
  }
  __atomic_store_n(&cache.switches, PackForCache(switches), __ATOMIC_RELAXED);
  __atomic_store_n(&cache.environment, binding.environment, __ATOMIC_RELAXED);
  __atomic_store_n(&cache.firstIndex, binding.index, __ATOMIC_RELAXED);
  __atomic_store_n(&cache.firstEntry, binding.entry, __ATOMIC_RELAXED);
  __atomic_store_n(&cache.secondIndex, secondIndex, __ATOMIC_RELAXED);
  __atomic_store_n(&cache.secondEntry, secondEntry, __ATOMIC_RELAXED);
  __atomic_store_n(&cache.changeCount, reinterpret_cast<const uint64_t*>(binding.changeCount), __ATOMIC_RELAXED);
  __atomic_store_n(&cache.count, count, __ATOMIC_RELAXED);
  __atomic_store_n(&cache.sequence, sequence + 1, __ATOMIC_RELEASE);
}

__attribute__((noinline)) Switches RefreshSwitches() {
  // Busy: another thread is refreshing, or a fork left the lock held in
  // this child. The parameters give the answer either way.
  std::unique_lock<std::mutex> lock(g_refreshLock, std::try_to_lock);
  if (!lock.owns_lock()) {
    return ReadSwitches();
  }
  const MIVO::system::ParameterBinding* binding = MIVO::system::BindParameters();
  // Taken before the read: a write during it moves the count past this.
  uint64_t count = binding->changeCount->load(std::memory_order_acquire);
  Switches switches = ReadSwitches();
  Publish(*binding, count, switches);
  return switches;
}

inline Switches CurrentSwitches() {
  unsigned int packed;
  if (VuLogSnapshotSwitches(&packed)) {
    return UnpackFromCache(packed);
  }
  return RefreshSwitches();
}

}  // namespace

extern "C" {

// Odd until the first refresh: nothing to trust yet.
VuLogSwitchCache g_vuLogSwitchCache = {1U, 0U, nullptr, 0, nullptr, 0, nullptr, nullptr, 0};

bool IsPrivateSwitchOn(void) { return CurrentSwitches().privateOn; }

bool IsDebugOn(void) { return CurrentSwitches().debugOn; }

bool VuLogIsLoggable(unsigned int domain, const char* tag, int level) {
  (void)domain;
  if (tag == nullptr || level < kLevelDebug || level > kLevelFatal) {
    return false;
  }
  return level >= CurrentSwitches().minLevel;
}

int VuLogPrintArgs(int type, int level, unsigned int domain, const char* tag, const char* fmt, va_list ap) {
  if (fmt == nullptr || tag == nullptr || level < kLevelDebug || level > kLevelFatal) {
    return -1;
  }
  // One look at the switches serves both the level check and the mask.
  Switches switches = CurrentSwitches();
  if (level < switches.minLevel) {
    return -1;
  }
  int mask = switches.privateOn && !switches.debugOn ? 1 : 0;
  char message[VULOG_MESSAGE_MAX + 1];
  memset_s(message, sizeof(message), 0, sizeof(message));
  // A long message is cut. A format the formatter refuses leaves nothing to
  // send: the format itself goes out instead, arguments unformatted and
  // marked, so the reader still sees which line it was.
  std::string fixed;
  const char* format = WithUnknownMarkersPrivate(fmt, &fixed) ? fixed.c_str() : fmt;
  int written = vsnprintfp_s(message, sizeof(message), VULOG_MESSAGE_MAX, mask, format, ap);
  if (written < 0 && message[0] == '\0') {
    (void)snprintf_truncated_s(message, sizeof(message), "%s%s", kBadFormatMarker, fmt);
  }
  return VuLogBaseSendMessage(type, level, domain, tag, message);
}

int VuLogPrint(int type, int level, unsigned int domain, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int ret = VuLogPrintArgs(type, level, domain, tag, fmt, ap);
  va_end(ap);
  return ret;
}

}  // extern "C"

namespace MIVO {
namespace VuviewDFX {

#define VULOG_LEVEL_METHOD(name, level)                                              \
  int VuLog::name(const VuLogLabel& label, const char* fmt, ...) {                   \
    if (!VuLogIsLoggableInline(label.domain, label.tag, level)) {                    \
      return -1;                                                                     \
    }                                                                                \
    va_list ap;                                                                      \
    va_start(ap, fmt);                                                               \
    int ret = VuLogPrintArgs(label.type, level, label.domain, label.tag, fmt, ap); \
    va_end(ap);                                                                      \
    return ret;                                                                      \
  }

VULOG_LEVEL_METHOD(Debug, kLevelDebug)
VULOG_LEVEL_METHOD(Info, kLevelInfo)
VULOG_LEVEL_METHOD(Warn, kLevelWarn)
VULOG_LEVEL_METHOD(Error, kLevelError)
VULOG_LEVEL_METHOD(Fatal, kLevelFatal)

#undef VULOG_LEVEL_METHOD

}  // namespace VuviewDFX
}  // namespace MIVO
