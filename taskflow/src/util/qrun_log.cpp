/*
 * Formats runtime log lines, hands them to the platform logger and holds the level that decides
 * which are produced. The level is checked by the logging macros, not by the Log functions, so a
 * direct call to LogErr, LogWarn or LogInfo prints whatever the level. The level starts at debug,
 * is read from the environment at load and can be changed at run time, also by LogDebug itself.
 */
#include "util/qrun_log.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

#include "bounds_checked.h"
#include "vulog/log.h"

namespace {

constexpr unsigned int QRUN_DOMAIN = 0xD001719;
constexpr const char* QRUN_TAG = "qrun";
constexpr int QRUN_LOG_TYPE = 3;
constexpr int PLATFORM_DEBUG = 3;
constexpr int PLATFORM_INFO = 4;
constexpr int PLATFORM_WARN = 5;
constexpr int PLATFORM_ERROR = 6;
constexpr size_t LINE_MAX_BYTES = 1024;

std::atomic<unsigned int> g_logId{0};

void PrintLogString(int platformLevel, const char* format, va_list args)
{
    std::string copy = format;
    // The standard-style formatter below does not know the platform's privacy marker, so
    // "%{public}s" has to become "%s" first.
    qrun::StringReplace(copy, "%{public}", "%");
    char buffer[LINE_MAX_BYTES] = {0};
    int written = vsnprintf_s(buffer, LINE_MAX_BYTES, LINE_MAX_BYTES - 1, copy.c_str(), args);
    // Empty lines, formatting errors and over-long lines are dropped whole.
    if (written >= 1) {
        // The finished line goes in as an argument, so percent signs in it are not interpreted a
        // second time.
        VuLogPrint(QRUN_LOG_TYPE, platformLevel, QRUN_DOMAIN, QRUN_TAG, "%{public}s", buffer);
    }
}

// Runs after the runtime's start-up initialiser and the task statics.
__attribute__((constructor(204))) void LogInit()
{
    qrun::g_logLevel = qrun::LogLevelFromEnv(std::getenv("QRUN_LOG_LEVEL"));
}

}  // namespace

namespace qrun {

// Constant-initialised, so lines logged before LogInit find a valid level and no later initialiser
// overwrites the one it stores.
int g_logLevel = QRUN_LOG_DEBUG;

void StringReplace(std::string& text, const std::string& from, const std::string& to)
{
    // An empty pattern matches at every position, and the loop below would never end.
    if (from.empty()) {
        return;
    }
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Skips the inserted text, so replacing "a" by "aa" ends instead of matching its own
        // output.
        pos += to.size();
    }
}

bool ParseLeadingInt(const char* text, int& value)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Accepts 0 to 3 and falls back to debug otherwise: "2x" gives 2, while "7", "x" and an unset
// variable give 3.
int LogLevelFromEnv(const char* text)
{
    int value = 0;
    if (ParseLeadingInt(text, value) && value >= QRUN_LOG_ERROR && value <= QRUN_LOG_DEBUG) {
        return value;
    }
    return QRUN_LOG_DEBUG;
}

}  // namespace qrun

extern "C" {

unsigned int GetLogId(void)
{
    // fetch_add returns the old value, so the first id is 1.
    return g_logId.fetch_add(1, std::memory_order_relaxed) + 1;
}

int GetQRUNLogLevel(void)
{
    return qrun::LogLevel();
}

// The level is stored without a range check; -1 silences even the error macros.
int SetQRUNLogLevel(int level)
{
    __atomic_store_n(&qrun::g_logLevel, level, __ATOMIC_RELAXED);
    return level;
}

void LogErr(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintLogString(PLATFORM_ERROR, format, args);
    va_end(args);
}

void LogWarn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintLogString(PLATFORM_WARN, format, args);
    va_end(args);
}

void LogInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintLogString(PLATFORM_INFO, format, args);
    va_end(args);
}

void LogDebug(const char* format, ...)
{
    // A platform that refuses info lines for the runtime also gets no debug
    // or info lines from now on.
    if (!VuLogIsLoggable(QRUN_DOMAIN, QRUN_TAG, PLATFORM_INFO)) {
        // The current line is dropped too, and the lower level stays until SetQRUNLogLevel is
        // called again.
        SetQRUNLogLevel(qrun::QRUN_LOG_WARN);
        return;
    }
    va_list args;
    va_start(args, format);
    PrintLogString(PLATFORM_DEBUG, format, args);
    va_end(args);
}

}  // extern "C"
