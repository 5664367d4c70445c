// Log forms of the cooperation plug-in: domain 0xD002220, every message
// "in <operation>, ...", the null-check forms and the enter/leave traces.
//
// A source file that logs defines, before using the macros,
//   namespace { constexpr MIVO::VuviewDFX::VuLogLabel LABEL = {MIVO::Kovra::DeviceStatus::LOG_CORE,
//       MIVO::Kovra::DeviceStatus::COOPERATION_LOG_DOMAIN, "Tag"}; }
#ifndef MIVO_COOPERATION_DEVICESTATUS_DEFINE_H
#define MIVO_COOPERATION_DEVICESTATUS_DEFINE_H

#include "vulog/log.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

constexpr unsigned int COOPERATION_LOG_DOMAIN = 0xD002220;
constexpr int LOG_CORE = 3;
constexpr int LOG_LEVEL_DEBUG = 3;
constexpr int LOG_LEVEL_INFO = 4;

// Logs "in <function>, enter" at construction and "..., leave" at
// destruction, at the given level and without a tag.
class CallTrace {
public:
    CallTrace(const char* function, int level) : function_(function), level_(level)
    {
        VuLogPrint(LOG_CORE, level_, COOPERATION_LOG_DOMAIN, "", "in %{public}s, enter", function_);
    }
    ~CallTrace() { VuLogPrint(LOG_CORE, level_, COOPERATION_LOG_DOMAIN, "", "in %{public}s, leave", function_); }
    CallTrace(const CallTrace&) = delete;
    CallTrace& operator=(const CallTrace&) = delete;

private:
    const char* function_;
    int level_;
};

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#define FI_LOGD(fmt, ...) ::MIVO::VuviewDFX::VuLog::Debug(LABEL, "in %{public}s, " fmt, __func__, ##__VA_ARGS__)
#define FI_LOGI(fmt, ...) ::MIVO::VuviewDFX::VuLog::Info(LABEL, "in %{public}s, " fmt, __func__, ##__VA_ARGS__)
#define FI_LOGW(fmt, ...) ::MIVO::VuviewDFX::VuLog::Warn(LABEL, "in %{public}s, " fmt, __func__, ##__VA_ARGS__)
#define FI_LOGE(fmt, ...) ::MIVO::VuviewDFX::VuLog::Error(LABEL, "in %{public}s, " fmt, __func__, ##__VA_ARGS__)

#define CALL_DEBUG_ENTER ::MIVO::Kovra::DeviceStatus::CallTrace callTrace_(__func__, ::MIVO::Kovra::DeviceStatus::LOG_LEVEL_DEBUG)
#define CALL_INFO_TRACE ::MIVO::Kovra::DeviceStatus::CallTrace callTrace_(__func__, ::MIVO::Kovra::DeviceStatus::LOG_LEVEL_INFO)

#define CHKPR(ptr, ret)                                                                              \
    do {                                                                                             \
        if ((ptr) == nullptr) {                                                                      \
            FI_LOGE("CHKPR(%{public}s) is null, return value is %{public}d", #ptr, static_cast<int>(ret)); \
            return ret;                                                                              \
        }                                                                                            \
    } while (0)
#define CHKPV(ptr)                                       \
    do {                                                 \
        if ((ptr) == nullptr) {                          \
            FI_LOGE("CHKPV(%{public}s) is null", #ptr); \
            return;                                      \
        }                                                \
    } while (0)
#define CHKPF(ptr)                                       \
    do {                                                 \
        if ((ptr) == nullptr) {                          \
            FI_LOGE("CHKPF(%{public}s) is null", #ptr); \
            return false;                                \
        }                                                \
    } while (0)
#define CHKPP(ptr)                                                             \
    do {                                                                       \
        if ((ptr) == nullptr) {                                                \
            FI_LOGE("CHKPP(%{public}s) is null, return value is null", #ptr); \
            return nullptr;                                                    \
        }                                                                      \
    } while (0)
#define CHKPS(ptr)                                       \
    do {                                                 \
        if ((ptr) == nullptr) {                          \
            FI_LOGE("CHKPS(%{public}s) is null", #ptr); \
            return {};                                   \
        }                                                \
    } while (0)
#define CHKPC(ptr)                                                          \
    {                                                                       \
        if ((ptr) == nullptr) {                                             \
            FI_LOGW("CHKPC(%{public}s) is null, skip then continue", #ptr); \
            continue;                                                       \
        }                                                                   \
    }

#endif
