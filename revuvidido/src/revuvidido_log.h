// Log forms of the vibrator and light service: domain 0xD002701, every
// message "in <operation> ...", and the null checks CHKPR, CHKPV, CHKPF,
// CHKPP, CHKPS and CHKPC (without the comma after the operation).
//
// A source file that logs defines, before using the macros,
//   namespace { constexpr MIVO::VuviewDFX::VuLogLabel LABEL = {LOG_CORE, MIVO::Sensors::REVUVIDIDO_LOG_DOMAIN, "Tag"}; }
#ifndef MIVO_REVUVIDIDO_LOG_H
#define MIVO_REVUVIDIDO_LOG_H

#include "vulog/log.h"

namespace MIVO {
namespace Sensors {

constexpr unsigned int REVUVIDIDO_LOG_DOMAIN = 0xD002701;
// Goes first in each LABEL and is also the first argument of CallLog's direct prints.
constexpr int LOG_CORE = 3;

// "in <function>, enter" at construction and "..., leave" at destruction,
// at debug level without a tag.
class CallLog {
public:
    // Keeps the pointer, not a copy, so the name must outlive the object; __func__ and string
    // literals do.
    explicit CallLog(const char* function) : function_(function)
    {
        VuLogPrint(LOG_CORE, 3, REVUVIDIDO_LOG_DOMAIN, "", "in %{public}s, enter", function_);
    }
    // Being a destructor, it logs the leave on every way out of the scope, early returns included.
    ~CallLog() { VuLogPrint(LOG_CORE, 3, REVUVIDIDO_LOG_DOMAIN, "", "in %{public}s, leave", function_); }
    // A copy would log a second leave for a single enter.
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

private:
    const char* function_;
};

}  // namespace Sensors
}  // namespace MIVO

// LABEL is looked up where the macro is used, so each source file logs under its own tag. fmt must
// be a string literal, as it is joined to the prefix at compile time, and the ## drops the comma
// when no arguments follow. In GetUsageName, "Usage:%{public}d is invalid" with 9 reads "in
// GetUsageName Usage:9 is invalid".
#define VIB_LOGD(fmt, ...) ::MIVO::VuviewDFX::VuLog::Debug(LABEL, "in %{public}s " fmt, __func__, ##__VA_ARGS__)
#define VIB_LOGI(fmt, ...) ::MIVO::VuviewDFX::VuLog::Info(LABEL, "in %{public}s " fmt, __func__, ##__VA_ARGS__)
#define VIB_LOGW(fmt, ...) ::MIVO::VuviewDFX::VuLog::Warn(LABEL, "in %{public}s " fmt, __func__, ##__VA_ARGS__)
#define VIB_LOGE(fmt, ...) ::MIVO::VuviewDFX::VuLog::Error(LABEL, "in %{public}s " fmt, __func__, ##__VA_ARGS__)
// The same with the operation's name given.
#define VIB_LOGD_AS(name, fmt, ...) ::MIVO::VuviewDFX::VuLog::Debug(LABEL, "in %{public}s " fmt, name, ##__VA_ARGS__)
// name fills the first %{public}s and so must be a C string. It lets a shared helper log under its
// caller's name: Start called with "OnStart" logs "in OnStart state_ already started".
#define VIB_LOGI_AS(name, fmt, ...) ::MIVO::VuviewDFX::VuLog::Info(LABEL, "in %{public}s " fmt, name, ##__VA_ARGS__)
#define VIB_LOGW_AS(name, fmt, ...) ::MIVO::VuviewDFX::VuLog::Warn(LABEL, "in %{public}s " fmt, name, ##__VA_ARGS__)
#define VIB_LOGE_AS(name, fmt, ...) ::MIVO::VuviewDFX::VuLog::Error(LABEL, "in %{public}s " fmt, name, ##__VA_ARGS__)

// Declares a local variable, so it belongs at the top of a function's body and can stand once per
// scope. As the unbraced body of an if it would be destroyed at once, logging enter and leave
// together.
#define CALL_LOG_ENTER ::MIVO::Sensors::CallLog callLog_(__func__)
#define CALL_LOG_ENTER_AS(name) ::MIVO::Sensors::CallLog callLog_(name)

// The do-while makes the check one statement that takes a semicolon, so it also fits before an
// else. ret must convert to int for the log and is evaluated twice when ptr is null, so it should
// have no side effects. #ptr logs the argument's source text, not its value.
#define CHKPR(ptr, ret)                                                                                    \
    do {                                                                                                   \
        if ((ptr) == nullptr) {                                                                            \
            VIB_LOGE("CHKPR(%{public}s) is null, return value is %{public}d", #ptr, static_cast<int>(ret)); \
            return ret;                                                                                    \
        }                                                                                                  \
    } while (0)
// For functions that return void. The return is immediate, so whatever the function holds in raw
// pointers by then must be released beforehand; ParseCommand checks argv this way before any other
// allocation.
#define CHKPV(ptr)                                       \
    do {                                                 \
        if ((ptr) == nullptr) {                          \
            VIB_LOGE("CHKPV(%{public}s) is null", #ptr); \
            return;                                      \
        }                                                \
    } while (0)
// For functions returning bool, where null counts as failure.
#define CHKPF(ptr)                                       \
    do {                                                 \
        if ((ptr) == nullptr) {                          \
            VIB_LOGE("CHKPF(%{public}s) is null", #ptr); \
            return false;                                \
        }                                                \
    } while (0)
// For functions returning a raw or smart pointer: the caller receives null in its turn and has to
// check for it.
#define CHKPP(ptr)                                                             \
    do {                                                                       \
        if ((ptr) == nullptr) {                                                \
            VIB_LOGE("CHKPP(%{public}s) is null, return value is null", #ptr); \
            return nullptr;                                                    \
        }                                                                      \
    } while (0)
// Returns a value-initialised result, such as an empty string or vector, so the caller cannot tell
// a null pointer from a result that is really empty.
#define CHKPS(ptr)                                       \
    do {                                                 \
        if ((ptr) == nullptr) {                          \
            VIB_LOGE("CHKPS(%{public}s) is null", #ptr); \
            return {};                                   \
        }                                                \
    } while (0)
// A plain block, because continue inside a do-while (0) would end that inner loop instead of
// moving the caller's loop on. It therefore works just inside a loop, and needs braces around it
// before an else. It logs a warning, not an error, as the loop carries on.
#define CHKPC(ptr)                                                             \
    {                                                                          \
        if ((ptr) == nullptr) {                                                \
            VIB_LOGW("CHKPC(%{public}s) is null, skip then continue", #ptr); \
            continue;                                                          \
        }                                                                      \
    }

#endif
