// Log lines that start with the calling function ("in <function>, ...") and
// the null-pointer checks built on them, for services that log that way.
// The including file defines LABEL, the VuLogLabel the lines go out under.
#ifndef MIVO_VULOG_FUNC_LOG_H
#define MIVO_VULOG_FUNC_LOG_H

#include "vulog/log.h"

// fmt is joined to the prefix at compile time, so it must be a string literal. In a function Open,
// VULOG_FUNC_LOGI("size %{public}d", 4) logs "in Open, size 4"; without the marker the 4 is masked
// by default. The ## drops the comma when no arguments follow.
#define VULOG_FUNC_LOGD(fmt, ...) ::MIVO::VuviewDFX::VuLog::Debug(LABEL, "in %{public}s, " fmt, __func__, ##__VA_ARGS__)
#define VULOG_FUNC_LOGI(fmt, ...) ::MIVO::VuviewDFX::VuLog::Info(LABEL, "in %{public}s, " fmt, __func__, ##__VA_ARGS__)
#define VULOG_FUNC_LOGW(fmt, ...) ::MIVO::VuviewDFX::VuLog::Warn(LABEL, "in %{public}s, " fmt, __func__, ##__VA_ARGS__)
#define VULOG_FUNC_LOGE(fmt, ...) ::MIVO::VuviewDFX::VuLog::Error(LABEL, "in %{public}s, " fmt, __func__, ##__VA_ARGS__)

// ptr is evaluated once, but on null ret is evaluated twice, for the log line and for the return,
// so it should have no side effects; it must also convert to int. The do/while (0) makes the macro
// one statement that fits an unbraced if/else. CHKPR(stub, -1) in Start logs "in Start,
// CHKPR(stub) is null, return value is -1".
#define CHKPR(ptr, ret)                                                                                      \
    do {                                                                                                     \
        if ((ptr) == nullptr) {                                                                              \
            VULOG_FUNC_LOGE("CHKPR(%{public}s) is null, return value is %{public}d", #ptr, static_cast<int>(ret)); \
            return ret;                                                                                      \
        }                                                                                                    \
    } while (0)
// The bare return limits this one to functions returning void.
#define CHKPV(ptr)                                               \
    do {                                                         \
        if ((ptr) == nullptr) {                                  \
            VULOG_FUNC_LOGE("CHKPV(%{public}s) is null", #ptr); \
            return;                                              \
        }                                                        \
    } while (0)
#define CHKPF(ptr)                                               \
    do {                                                         \
        if ((ptr) == nullptr) {                                  \
            VULOG_FUNC_LOGE("CHKPF(%{public}s) is null", #ptr); \
            return false;                                        \
        }                                                        \
    } while (0)
// Fits functions returning a raw pointer or a smart pointer that can be made from nullptr.
#define CHKPP(ptr)                                                                     \
    do {                                                                               \
        if ((ptr) == nullptr) {                                                        \
            VULOG_FUNC_LOGE("CHKPP(%{public}s) is null, return value is null", #ptr); \
            return nullptr;                                                            \
        }                                                                              \
    } while (0)
// The braces build an empty value of the caller's return type, such as an empty string or
// container, or 0 for a number.
#define CHKPS(ptr)                                               \
    do {                                                         \
        if ((ptr) == nullptr) {                                  \
            VULOG_FUNC_LOGE("CHKPS(%{public}s) is null", #ptr); \
            return {};                                           \
        }                                                        \
    } while (0)
// Plain braces, not do/while (0): there the continue would only end the macro's own loop, and the
// caller would go on with the null pointer. Use it inside a loop, and put braces around it before
// an else, as the semicolon after it is a statement of its own. It logs a warning, not an error,
// since only this round is skipped.
#define CHKPC(ptr)                                                                  \
    {                                                                               \
        if ((ptr) == nullptr) {                                                     \
            VULOG_FUNC_LOGW("CHKPC(%{public}s) is null, skip then continue", #ptr); \
            continue;                                                               \
        }                                                                           \
    }

#endif
