// Runtime log: every line carries "%u:%s:%d " (log id, function, line) and is
// produced only while the runtime log level admits its severity.
#ifndef QRUN_UTIL_QRUN_LOG_H
#define QRUN_UTIL_QRUN_LOG_H

#include <cstdint>
#include <string>

extern "C" {
unsigned int GetLogId(void);
int GetQRUNLogLevel(void);
int SetQRUNLogLevel(int level);
void LogErr(const char* format, ...);
void LogWarn(const char* format, ...);
void LogInfo(const char* format, ...);
void LogDebug(const char* format, ...);
}

namespace qrun {

constexpr int QRUN_LOG_ERROR = 0;
constexpr int QRUN_LOG_WARN = 1;
constexpr int QRUN_LOG_INFO = 2;
constexpr int QRUN_LOG_DEBUG = 3;

// The level GetQRUNLogLevel reports. The macros below read it in line: a
// call for each line the task path could log was a call through the
// library's symbol table per check, a dozen per task.
extern int g_logLevel;
inline int LogLevel() { return __atomic_load_n(&g_logLevel, __ATOMIC_RELAXED); }

// Replaces every occurrence of from in text by to, left to right.
void StringReplace(std::string& text, const std::string& from, const std::string& to);

// Parses a leading decimal integer as the load-time readers do (leading
// white space skipped, trailing text ignored). False for no number or a
// value outside the signed 32-bit range.
bool ParseLeadingInt(const char* text, int& value);

// The load-time reading of QRUN_LOG_LEVEL; returns the level to use.
int LogLevelFromEnv(const char* text);

}  // namespace qrun

#define QRUN_LOG_AT(level, fn, fmt, ...)                                                   \
    do {                                                                                   \
        if (::qrun::LogLevel() >= (level)) {                                               \
            fn("%u:%s:%d " fmt, GetLogId(), __FUNCTION__, __LINE__, ##__VA_ARGS__);        \
        }                                                                                  \
    } while (0)

#define QRUN_LOGE(fmt, ...) QRUN_LOG_AT(::qrun::QRUN_LOG_ERROR, LogErr, fmt, ##__VA_ARGS__)
#define QRUN_LOGW(fmt, ...) QRUN_LOG_AT(::qrun::QRUN_LOG_WARN, LogWarn, fmt, ##__VA_ARGS__)
#define QRUN_LOGI(fmt, ...) QRUN_LOG_AT(::qrun::QRUN_LOG_INFO, LogInfo, fmt, ##__VA_ARGS__)
#define QRUN_LOGD(fmt, ...) QRUN_LOG_AT(::qrun::QRUN_LOG_DEBUG, LogDebug, fmt, ##__VA_ARGS__)

// For lines whose reporting function is not the calling C++ function.
#define QRUN_LOGE_AS(func, fmt, ...)                                                       \
    do {                                                                                   \
        if (::qrun::LogLevel() >= ::qrun::QRUN_LOG_ERROR) {                                \
            LogErr("%u:%s:%d " fmt, GetLogId(), func, __LINE__, ##__VA_ARGS__);            \
        }                                                                                  \
    } while (0)
#define QRUN_LOGW_AS(func, fmt, ...)                                                       \
    do {                                                                                   \
        if (::qrun::LogLevel() >= ::qrun::QRUN_LOG_WARN) {                                 \
            LogWarn("%u:%s:%d " fmt, GetLogId(), func, __LINE__, ##__VA_ARGS__);           \
        }                                                                                  \
    } while (0)
#define QRUN_LOGD_AS(func, fmt, ...)                                                       \
    do {                                                                                   \
        if (::qrun::LogLevel() >= ::qrun::QRUN_LOG_DEBUG) {                                \
            LogDebug("%u:%s:%d " fmt, GetLogId(), func, __LINE__, ##__VA_ARGS__);          \
        }                                                                                  \
    } while (0)

#endif
