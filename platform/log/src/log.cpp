#include "vulog/log.h"

#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "bounds_checked.h"
#include "bounds_checked_privacy.h"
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

// The switches are read from the parameter files only when they may have
// changed: at once after a write by this process, and for writes by other
// processes when the parameter directory's stamp moved, looked at no more
// than every kRecheckNs. The stamp comes from the kernel's coarse clock, so
// a change within the same tick as our read could keep it: a snapshot taken
// less than kSettleNs after the stamp is not trusted.
constexpr long long kRecheckNs = 10LL * 1000 * 1000;
constexpr long long kSettleNs = 50LL * 1000 * 1000;

struct Switches {
  bool privateOn = true;
  bool debugOn = false;
  int minLevel = kLevelDebug;
};

struct SwitchCache {
  bool valid = false;
  std::string directory;
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  uint64_t writeCount = 0;
  long long checkedAt = 0;
  Switches switches;
};

long long ToNs(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// One snapshot for the whole process. Every log call asks for the switches,
// so the common case is three atomic loads, a counter and the coarse clock;
// the files are looked at by one thread at a time, under the lock.
constexpr uint64_t kNoSnapshot = UINT64_MAX;
std::mutex g_refreshLock;
std::atomic<uint64_t> g_packed{0};
std::atomic<long long> g_recheckAt{0};
// The write count the published snapshot holds for; kNoSnapshot while none
// may be trusted. Stored last, so a reader that matches it sees the rest.
std::atomic<uint64_t> g_snapshotWrites{kNoSnapshot};

uint64_t Pack(const Switches& s) {
  return static_cast<uint32_t>(s.minLevel) | (s.privateOn ? 1ULL << 32 : 0) | (s.debugOn ? 1ULL << 33 : 0);
}

Switches Unpack(uint64_t packed) {
  Switches s;
  s.minLevel = static_cast<int>(static_cast<uint32_t>(packed));
  s.privateOn = (packed & (1ULL << 32)) != 0;
  s.debugOn = (packed & (1ULL << 33)) != 0;
  return s;
}

Switches ReadSwitches() {
  Switches s;
  s.privateOn = MIVO::system::GetBoolParameter("persist.vulog.private", true);
  s.debugOn = MIVO::system::GetBoolParameter("persist.vulog.debug", false);
  s.minLevel = MIVO::system::GetIntParameter("persist.vulog.level", kLevelDebug);
  return s;
}

long long CoarseNow() {
  timespec mono{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &mono);
  return ToNs(mono);
}

// Guarded by g_refreshLock. Never destroyed: threads may log during exit.
SwitchCache& Cache() {
  static SwitchCache* cache = new SwitchCache();
  return *cache;
}

// Called with g_refreshLock held.
const Switches& Refresh(SwitchCache& cache, uint64_t writeCount, long long now) {
  bool sameWrites = writeCount == cache.writeCount;
  if (cache.valid && sameWrites && now - cache.checkedAt < kRecheckNs) {
    return cache.switches;
  }
  cache.writeCount = writeCount;
  cache.checkedAt = now;
  std::string directory = MIVO::system::GetParameterDirectory();
  struct stat st;
  bool present = stat(directory.c_str(), &st) == 0;
  if (cache.valid && sameWrites && directory == cache.directory && present == cache.present &&
      (!present || (st.st_dev == cache.device && st.st_ino == cache.inode &&
                    st.st_mtim.tv_sec == cache.modified.tv_sec && st.st_mtim.tv_nsec == cache.modified.tv_nsec))) {
    return cache.switches;
  }
  timespec real{};
  clock_gettime(CLOCK_REALTIME, &real);
  cache.switches = ReadSwitches();
  cache.directory = directory;
  cache.present = present;
  if (present) {
    cache.device = st.st_dev;
    cache.inode = st.st_ino;
    cache.modified = st.st_mtim;
  }
  cache.valid = !present || ToNs(real) - ToNs(st.st_mtim) > kSettleNs;
  return cache.switches;
}

Switches CurrentSwitches() {
  uint64_t writeCount = MIVO::system::GetParameterWriteCount();
  long long now = CoarseNow();
  if (writeCount == g_snapshotWrites.load(std::memory_order_acquire) &&
      now < g_recheckAt.load(std::memory_order_relaxed)) {
    return Unpack(g_packed.load(std::memory_order_relaxed));
  }
  // Busy: another thread is refreshing, or a fork left the lock held in
  // this child. The files give the answer either way.
  std::unique_lock<std::mutex> lock(g_refreshLock, std::try_to_lock);
  if (!lock.owns_lock()) {
    return ReadSwitches();
  }
  SwitchCache& cache = Cache();
  Switches switches = Refresh(cache, writeCount, now);
  g_snapshotWrites.store(kNoSnapshot, std::memory_order_relaxed);
  g_packed.store(Pack(switches), std::memory_order_relaxed);
  g_recheckAt.store(cache.checkedAt + kRecheckNs, std::memory_order_relaxed);
  g_snapshotWrites.store(cache.valid ? cache.writeCount : kNoSnapshot, std::memory_order_release);
  return switches;
}

}  // namespace

extern "C" {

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
  if (fmt == nullptr || !VuLogIsLoggable(domain, tag, level)) {
    return -1;
  }
  Switches switches = CurrentSwitches();
  int mask = switches.privateOn && !switches.debugOn ? 1 : 0;
  char message[VULOG_MESSAGE_MAX + 1];
  memset_s(message, sizeof(message), 0, sizeof(message));
  // A long message is cut. A format the formatter refuses leaves nothing to
  // send: the format itself goes out instead, arguments unformatted and
  // marked, so the reader still sees which line it was.
  int written = vsnprintfp_s(message, sizeof(message), VULOG_MESSAGE_MAX, mask, fmt, ap);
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
