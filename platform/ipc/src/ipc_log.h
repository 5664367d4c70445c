/*
 * Gives IPC code one log label and macros that put the calling function's name before the message;
 * fmt must be a string literal, because it is joined to that prefix.
 */
#ifndef MIVO_PLATFORM_IPC_LOG_H
#define MIVO_PLATFORM_IPC_LOG_H

#include "vulog/log.h"

namespace MIVO {
namespace ipc {
constexpr MIVO::VuviewDFX::VuLogLabel IPC_LABEL = {3, 0xD001510, "IPC"};
}  // namespace ipc
}  // namespace MIVO

#define IPC_LOGE(fmt, ...) MIVO::VuviewDFX::VuLog::Error(MIVO::ipc::IPC_LABEL, "%{public}s: " fmt, __func__, ##__VA_ARGS__)
#define IPC_LOGW(fmt, ...) MIVO::VuviewDFX::VuLog::Warn(MIVO::ipc::IPC_LABEL, "%{public}s: " fmt, __func__, ##__VA_ARGS__)
#define IPC_LOGI(fmt, ...) MIVO::VuviewDFX::VuLog::Info(MIVO::ipc::IPC_LABEL, "%{public}s: " fmt, __func__, ##__VA_ARGS__)

#endif
