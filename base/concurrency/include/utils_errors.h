// Result codes of the base library's thread, timer, reactor and mapped-file
// classes: a module offset (module number << 16) plus a code. Module 0 uses
// errno values.
#ifndef MIVO_BASE_UTILS_ERRORS_H
#define MIVO_BASE_UTILS_ERRORS_H

#include <cstdint>

namespace MIVO {

using ErrCode = int32_t;

namespace Utils {

constexpr uint32_t ERR_OK = 0;
constexpr uint32_t ERR_INVALID_VALUE = 22;      // EINVAL
constexpr uint32_t ERR_INVALID_OPERATION = 38;  // ENOSYS

constexpr uint32_t TIMER_ERR_OK = 0;
constexpr uint32_t TIMER_ERR_BADF = 0x10009;
constexpr uint32_t TIMER_ERR_DEAL_FAILED = 0x1000B;
constexpr uint32_t TIMER_ERR_INVALID_VALUE = 0x10016;

constexpr ErrCode MAPPED_FILE_ERR_OK = 0x20000;
constexpr ErrCode MAPPED_FILE_ERR_FAILED = 0x20001;

constexpr uint32_t EVENT_SYS_ERR_OK = 0x30000;
constexpr uint32_t EVENT_SYS_ERR_FAILED = 0x30001;
constexpr uint32_t EVENT_SYS_ERR_ALREADY_STARTED = 0x30002;
constexpr uint32_t EVENT_SYS_ERR_NOT_FOUND = 0x30003;
constexpr uint32_t EVENT_SYS_ERR_BADF = 0x30004;
constexpr uint32_t EVENT_SYS_ERR_NOEVENT = 0x30005;
constexpr uint32_t EVENT_SYS_ERR_TIMEOUT = 0x30006;

}  // namespace Utils
}  // namespace MIVO

#endif
