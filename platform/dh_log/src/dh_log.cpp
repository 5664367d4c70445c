#include "dh_log/dh_log.h"

#include <cstdarg>
#include <cstdio>

#include "vulog/log.h"

namespace {
constexpr int LOG_TYPE_CORE = 3;
constexpr size_t MESSAGE_MAX = 4096;

int ToVuLogLevel(int level)
{
    switch (level) {
        case DH_LOG_DEBUG:
            return 3;
        case DH_LOG_INFO:
            return 4;
        case DH_LOG_WARN:
            return 5;
        case DH_LOG_ERROR:
            return 6;
        default:
            return -1;
    }
}
}  // namespace

extern "C" void DHLog(int level, const char* fmt, ...)
{
    int vuLevel = ToVuLogLevel(level);
    // Nothing is formatted for a level the platform log would drop.
    if (fmt == nullptr || vuLevel < 0 || !VuLogIsLoggable(DH_LOG_DOMAIN, DH_LOG_TAG, vuLevel)) {
        return;
    }
    char message[MESSAGE_MAX];
    va_list args;
    va_start(args, fmt);
    int length = vsnprintf(message, sizeof(message), fmt, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    // The whole text is already formatted: it goes out as one public value.
    VuLogPrint(LOG_TYPE_CORE, vuLevel, DH_LOG_DOMAIN, DH_LOG_TAG, "%{public}s", message);
}
