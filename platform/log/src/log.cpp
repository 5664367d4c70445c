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

// Switches packed as the inline check reads them: the levels 3..7 at or
// above the minimum as a mask, then the minimum clamped to 0..8, which
// keeps every comparison with levels 3..7, and the two flags.
unsigned int PackForCache(const Switches& s) {
  unsigned int level = s.minLevel < 0 ? 0U : s.minLevel > kLevelFatal + 1 ? kLevelFatal + 1 : s.minLevel;
  unsigned int loggable = 0;
  for (unsigned int n = kLevelDebug; n <= kLevelFatal; ++n) {
    loggable |= n >= level ? 1U << n : 0U;
  }
  return loggable | level << 8 | (s.privateOn ? 1U << 12 : 0U) | (s.debugOn ? 1U << 13 : 0U);
}

Switches UnpackFromCache(unsigned int packed) {
  Switches s;
  s.minLevel = static_cast<int>((packed >> 8) & 15U);
  s.privateOn = (packed & (1U << 12)) != 0;
  s.debugOn = (packed & (1U << 13)) != 0;
  return s;
}

std::mutex g_refreshLock;

// Published while no snapshot may be trusted: its array is never environ.
char* g_neverSlots[2] = {nullptr, nullptr};
const uint64_t g_neverCount = 0;
VuLogSwitchRecord g_neverHolds = {~uint64_t{0}, 0, &g_neverCount, g_neverSlots, g_neverSlots, {nullptr, nullptr}};

struct BoundRecord {
  const MIVO::system::ParameterBinding* binding;
  VuLogSwitchRecord record;
  BoundRecord* next;
};

// Records are kept for good, as the bindings are: a check may still read
// one after another took its place. A new one is made only when the
// binding or a watched slot changed, so there are as many as changes of
// the environment.
BoundRecord* g_records = nullptr;

// Null when the environment has no slots to watch (it is empty).
VuLogSwitchRecord* RecordFor(const MIVO::system::ParameterBinding& binding) {
  char* const* slots;
  if (binding.entry != nullptr) {
    slots = &binding.environment[binding.index];  // the entry and the next (at least the null)
  } else if (binding.index > 0) {
    slots = &binding.environment[binding.index - 1];  // the last entry and the null
  } else {
    return nullptr;
  }
  // Read as they stand now: the binding was made from this array, and
  // every check compares them afresh.
  const char* first = slots[0];
  const char* second = slots[1];
  for (BoundRecord* found = g_records; found != nullptr; found = found->next) {
    const VuLogSwitchRecord& record = found->record;
    if (found->binding == &binding && record.slots == slots && record.entries[0] == first &&
        record.entries[1] == second) {
      return &found->record;
    }
  }
  auto* made = new BoundRecord{&binding, {}, g_records};
  VuLogSwitchRecord& record = made->record;
  record.count = ~uint64_t{0};
  record.changeCount = reinterpret_cast<const uint64_t*>(binding.changeCount);
  record.environment = binding.environment;
  record.slots = slots;
  record.entries[0] = first;
  record.entries[1] = second;
  g_records = made;
  return &record;
}

// Called with g_refreshLock held. The snapshot is trusted only when the
// parameters are shared between processes (else writes by others would go
// unseen) and the environment has entries.
void Publish(const MIVO::system::ParameterBinding& binding, uint64_t count, const Switches& switches) {
  VuLogSwitchRecord* record = binding.shared && binding.environment != nullptr ? RecordFor(binding) : nullptr;
  if (record == nullptr) {
    __atomic_store_n(&g_vuLogSwitchRecord, &g_neverHolds, __ATOMIC_RELEASE);
    return;  // every check reads afresh
  }
  __atomic_store_n(&record->switches, PackForCache(switches), __ATOMIC_RELEASE);
  __atomic_store_n(&record->count, count, __ATOMIC_RELEASE);
  __atomic_store_n(&g_vuLogSwitchRecord, record, __ATOMIC_RELEASE);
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

// Nothing to trust until the first refresh.
const VuLogSwitchRecord* g_vuLogSwitchRecord = &g_neverHolds;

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
