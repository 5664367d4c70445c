// Result codes of the sensor service and the log forms of its components:
// domain 0xD002700, every message "in <operation>, ...", and the null-check
// forms CHKPR, CHKPV, CHKPF, CHKPP, CHKPS and CHKPC.
//
// A source file that logs defines, before using the macros,
//   namespace { constexpr MIVO::VuviewDFX::VuLogLabel LABEL = {LOG_CORE, MIVO::Sensors::SENSOR_LOG_DOMAIN, "Tag"}; }
#ifndef MIVO_SENSORS_ERRORS_H
#define MIVO_SENSORS_ERRORS_H

#include <cstdint>

#include "vulog/func_log.h"
#include "vulog/log.h"

namespace MIVO {
namespace Sensors {

constexpr unsigned int SENSOR_LOG_DOMAIN = 0xD002700;
constexpr int LOG_CORE = 3;

enum : int32_t {
    SR_OK = 0,
    SR_NULL_HANDLE = 7,
    SR_INVALID = 19,
    SR_INVALID_INPUT = 22,
    SR_ACCESS_DENIED = 201,
    SR_SYSTEM_API_ONLY = 202,
    SR_BASE = 0x4820000,
    SR_CONNECT_FAILED = SR_BASE + 3,
    SR_SET_PARAMS_FAILED = SR_BASE + 4,
    SR_ENABLE_FAILED = SR_BASE + 5,
    SR_DISABLE_FAILED = SR_BASE + 6,
    SR_SENSOR_LIST_FAILED = SR_BASE + 8,
    SR_CHANNEL_UPDATE_FAILED = SR_BASE + 0xA,
    SR_SUBSCRIBE_FAILED = SR_BASE + 0xD,
    SR_BAD_PID = SR_BASE + 0xE,
    SR_CHANNEL_DESTROY_FAILED = SR_BASE + 0xF,
    SR_UID_UPDATE_FAILED = SR_BASE + 0x10,
    SR_NULL_REMOTE = SR_BASE + 0x11,
    SR_DUMP_ARGUMENT = SR_BASE + 0x15,
    SR_PARCEL_WRITE_FAILED = SR_BASE + 0x16,
    SR_PARCEL_READ_FAILED = SR_BASE + 0x17,
    SR_SET_MODE_FAILED = SR_BASE + 0x18,
    SR_CALLBACK_REGISTER_FAILED = SR_BASE + 0x1A,
    SR_SUSPEND_FAILED = SR_BASE + 0x1B,
    SR_RESUME_FAILED = SR_BASE + 0x1C,
    SR_RESET_FAILED = SR_BASE + 0x1D,
    SR_DEVICE_ERROR = 0x4810000,
};

// Logs "in <function>, enter" at construction and "..., leave" at
// destruction, at debug level without a tag.
class CallLog {
public:
    explicit CallLog(const char* function) : function_(function)
    {
        VuLogPrint(LOG_CORE, 3, SENSOR_LOG_DOMAIN, "", "in %{public}s, enter", function_);
    }
    ~CallLog() { VuLogPrint(LOG_CORE, 3, SENSOR_LOG_DOMAIN, "", "in %{public}s, leave", function_); }
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

private:
    const char* function_;
};

}  // namespace Sensors
}  // namespace MIVO

#define SEN_LOGD(fmt, ...) VULOG_FUNC_LOGD(fmt, ##__VA_ARGS__)
#define SEN_LOGI(fmt, ...) VULOG_FUNC_LOGI(fmt, ##__VA_ARGS__)
#define SEN_LOGW(fmt, ...) VULOG_FUNC_LOGW(fmt, ##__VA_ARGS__)
#define SEN_LOGE(fmt, ...) VULOG_FUNC_LOGE(fmt, ##__VA_ARGS__)
// The same with the operation's name given (a handler logging as itself).
#define SEN_LOGD_AS(name, fmt, ...) ::MIVO::VuviewDFX::VuLog::Debug(LABEL, "in %{public}s, " fmt, name, ##__VA_ARGS__)
#define SEN_LOGE_AS(name, fmt, ...) ::MIVO::VuviewDFX::VuLog::Error(LABEL, "in %{public}s, " fmt, name, ##__VA_ARGS__)

#define CALL_LOG_ENTER ::MIVO::Sensors::CallLog callLog_(__func__)

#endif  // MIVO_SENSORS_ERRORS_H
