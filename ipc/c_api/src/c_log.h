#ifndef MIVO_IPC_C_LOG_H
#define MIVO_IPC_C_LOG_H

#include "vulog/log.h"

namespace MIVO {
namespace capi {
constexpr unsigned int LOG_DOMAIN = 0xD0057C9;
constexpr VuviewDFX::VuLogLabel LABEL_PARCEL = {3, LOG_DOMAIN, "CParcel"};
constexpr VuviewDFX::VuLogLabel LABEL_REMOTE = {3, LOG_DOMAIN, "CRemoteObject"};
constexpr VuviewDFX::VuLogLabel LABEL_ASHMEM = {3, LOG_DOMAIN, "CAshmem"};
constexpr VuviewDFX::VuLogLabel LABEL_PROCESS = {3, LOG_DOMAIN, "CProcess"};
}  // namespace capi
}  // namespace MIVO

// "<function> <line>: " then the message.
#define CAPI_LOGE(label, fmt, ...) \
    MIVO::VuviewDFX::VuLog::Error(label, "%{public}s %{public}d: " fmt, __func__, __LINE__, ##__VA_ARGS__)

// The same with the function named by the caller (shared helpers).
#define CAPI_LOGE_AS(label, func, fmt, ...) \
    MIVO::VuviewDFX::VuLog::Error(label, "%{public}s %{public}d: " fmt, func, __LINE__, ##__VA_ARGS__)

#endif
