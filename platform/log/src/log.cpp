#include "vulog/log.h"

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

}  // namespace

extern "C" {

bool IsPrivateSwitchOn(void) { return MIVO::system::GetBoolParameter("persist.vulog.private", true); }

bool IsDebugOn(void) { return MIVO::system::GetBoolParameter("persist.vulog.debug", false); }

bool VuLogIsLoggable(unsigned int domain, const char* tag, int level) {
  (void)domain;
  if (tag == nullptr || level < kLevelDebug || level > kLevelFatal) {
    return false;
  }
  return level >= MIVO::system::GetIntParameter("persist.vulog.level", kLevelDebug);
}

int VuLogPrintArgs(int type, int level, unsigned int domain, const char* tag, const char* fmt, va_list ap) {
  if (fmt == nullptr || !VuLogIsLoggable(domain, tag, level)) {
    return -1;
  }
  int mask = IsPrivateSwitchOn() && !IsDebugOn() ? 1 : 0;
  char message[VULOG_MESSAGE_MAX + 1];
  memset_s(message, sizeof(message), 0, sizeof(message));
  // A long message is cut, a bad format sends an empty one: the record is
  // still worth having.
  (void)vsnprintfp_s(message, sizeof(message), VULOG_MESSAGE_MAX, mask, fmt, ap);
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
