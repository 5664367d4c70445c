// Log lines of the entries and the per-web-view objects: the platform log,
// tag "PEXA", each line prefixed with the function name and source line.
#ifndef MIVO_PEXA_LOG_H
#define MIVO_PEXA_LOG_H

#include "log_adapter.h"

#define PEXA_LOG_AT(level, func, fmt, ...)                                                                   \
    ::MIVO::Pexa::VuLogAdapter::PrintLog(::MIVO::Pexa::LogLevelAdapter::level, "PEXA",                        \
                                         " %{public}s<%{public}d>: " fmt, func, __LINE__, ##__VA_ARGS__)
#define WVLOG_D(fmt, ...) PEXA_LOG_AT(DEBUG, __func__, fmt, ##__VA_ARGS__)
#define WVLOG_I(fmt, ...) PEXA_LOG_AT(INFO, __func__, fmt, ##__VA_ARGS__)
#define WVLOG_W(fmt, ...) PEXA_LOG_AT(WARN, __func__, fmt, ##__VA_ARGS__)
#define WVLOG_E(fmt, ...) PEXA_LOG_AT(ERROR, __func__, fmt, ##__VA_ARGS__)

#endif  // MIVO_PEXA_LOG_H
