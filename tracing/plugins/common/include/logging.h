// Log conventions of the profiler plug-ins: one preformatted public text per
// line on the platform log, domain 0xD002D0C, tag "Vuprofiler".
#ifndef MIVO_PROFILER_LOGGING_H
#define MIVO_PROFILER_LOGGING_H

#include <string>

#include "vulog/log.h"

#ifndef LOG_CORE
#define LOG_CORE 3
#endif

namespace logging {
constexpr unsigned int PROFILER_DOMAIN = 0xD002D0C;
constexpr char PROFILER_TAG[] = "Vuprofiler";
constexpr int MAX_LOG_TEXT = 1023;

// Every occurrence of from, left to right, continuing behind each insertion.
std::string StringReplace(std::string text, const std::string& from, const std::string& to);
// printf-style text with "%{public}" read as "%"; empty when fmt is null,
// formatting fails or the text would exceed 1023 characters.
std::string StringFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
}  // namespace logging

#define PROFILER_LOG_AT(level, type, fmt, ...)                                                          \
    VuLogPrint((type), (level), logging::PROFILER_DOMAIN, logging::PROFILER_TAG, "%{public}s",         \
               logging::StringFormat(fmt, ##__VA_ARGS__).c_str())
#define PROFILER_LOG_DEBUG(type, fmt, ...) PROFILER_LOG_AT(3, type, fmt, ##__VA_ARGS__)
#define PROFILER_LOG_INFO(type, fmt, ...) PROFILER_LOG_AT(4, type, fmt, ##__VA_ARGS__)
#define PROFILER_LOG_WARN(type, fmt, ...) PROFILER_LOG_AT(5, type, fmt, ##__VA_ARGS__)
#define PROFILER_LOG_ERROR(type, fmt, ...) PROFILER_LOG_AT(6, type, fmt, ##__VA_ARGS__)

#define PROFILER_CHECK_MSG(kind, fmt, ...)                                                              \
    PROFILER_LOG_WARN(LOG_CORE, "%s", (std::string(kind "(") + logging::StringFormat(fmt, ##__VA_ARGS__) + \
                                       ") in " + __func__ + ":" + std::to_string(__LINE__) + "FAILED")  \
                                          .c_str())

// Logs the failed condition as "CHECK_TRUE(text) in Op:lineFAILED" and
// returns retval from the calling operation.
#define CHECK_TRUE(expr, retval, fmt, ...)                           \
    do {                                                             \
        if (!(expr)) {                                               \
            PROFILER_CHECK_MSG("CHECK_TRUE", fmt, ##__VA_ARGS__);    \
            return retval;                                           \
        }                                                            \
    } while (0)

#define CHECK_NOTNULL(ptr, retval, fmt, ...)                         \
    do {                                                             \
        if ((ptr) == nullptr) {                                      \
            PROFILER_CHECK_MSG("CHECK_NOTNULL", fmt, ##__VA_ARGS__); \
            return retval;                                           \
        }                                                            \
    } while (0)

#define NO_RETVAL /* nothing */

#endif  // MIVO_PROFILER_LOGGING_H
