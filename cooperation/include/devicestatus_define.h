// Log forms of the cooperation plug-in: domain 0xD002220, every message
// "in <operation>, ...", the null-check forms and the enter/leave traces.
//
// A source file that logs defines, before using the macros,
//   namespace { constexpr MIVO::VuviewDFX::VuLogLabel LABEL = {MIVO::Kovra::DeviceStatus::LOG_CORE,
//       MIVO::Kovra::DeviceStatus::COOPERATION_LOG_DOMAIN, "Tag"}; }
#ifndef MIVO_COOPERATION_DEVICESTATUS_DEFINE_H
#define MIVO_COOPERATION_DEVICESTATUS_DEFINE_H

#include "vulog/func_log.h"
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

#define FI_LOGD(fmt, ...) VULOG_FUNC_LOGD(fmt, ##__VA_ARGS__)
#define FI_LOGI(fmt, ...) VULOG_FUNC_LOGI(fmt, ##__VA_ARGS__)
#define FI_LOGW(fmt, ...) VULOG_FUNC_LOGW(fmt, ##__VA_ARGS__)
#define FI_LOGE(fmt, ...) VULOG_FUNC_LOGE(fmt, ##__VA_ARGS__)

#define CALL_DEBUG_ENTER ::MIVO::Kovra::DeviceStatus::CallTrace callTrace_(__func__, ::MIVO::Kovra::DeviceStatus::LOG_LEVEL_DEBUG)
#define CALL_INFO_TRACE ::MIVO::Kovra::DeviceStatus::CallTrace callTrace_(__func__, ::MIVO::Kovra::DeviceStatus::LOG_LEVEL_INFO)

#endif
