/*
 * Error and warning log macros that put the calling function's name before the message; fmt must
 * be a string literal, because it is joined to the prefix.
 */
#ifndef MIVO_PLATFORM_RDB_LOG_H
#define MIVO_PLATFORM_RDB_LOG_H

#include "vulog/log.h"

namespace MIVO {
namespace NativeRdb {
constexpr VuviewDFX::VuLogLabel RDB_LABEL = {3, 0xD001650, "NativeRdb"};
}  // namespace NativeRdb
}  // namespace MIVO

#define RDB_LOGE(fmt, ...) \
    MIVO::VuviewDFX::VuLog::Error(MIVO::NativeRdb::RDB_LABEL, "%{public}s: " fmt, __func__, ##__VA_ARGS__)
#define RDB_LOGW(fmt, ...) \
    MIVO::VuviewDFX::VuLog::Warn(MIVO::NativeRdb::RDB_LABEL, "%{public}s: " fmt, __func__, ##__VA_ARGS__)

#endif
