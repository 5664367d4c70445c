// The framework's own log label and shorthands.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_ZAZ_LOG_H
#define MIVO_PLATFORM_DEVICE_MGMT_ZAZ_LOG_H

#include "vulog/log.h"

namespace MIVO {
namespace ZAZ {
// A namespace-scope constexpr has internal linkage, so several source files can include this
// header without clashing definitions.
constexpr VuviewDFX::VuLogLabel ZAZ_FRAMEWORK_LABEL = {3, 0xD001E00, "ZAZ"};
}  // namespace ZAZ
}  // namespace MIVO

// Names start at the global scope, so the macros work from any namespace. They need at least one
// argument, the format.
#define ZAZ_FW_LOGD(...) ::MIVO::VuviewDFX::VuLog::Debug(::MIVO::ZAZ::ZAZ_FRAMEWORK_LABEL, __VA_ARGS__)
#define ZAZ_FW_LOGI(...) ::MIVO::VuviewDFX::VuLog::Info(::MIVO::ZAZ::ZAZ_FRAMEWORK_LABEL, __VA_ARGS__)
#define ZAZ_FW_LOGW(...) ::MIVO::VuviewDFX::VuLog::Warn(::MIVO::ZAZ::ZAZ_FRAMEWORK_LABEL, __VA_ARGS__)
#define ZAZ_FW_LOGE(...) ::MIVO::VuviewDFX::VuLog::Error(::MIVO::ZAZ::ZAZ_FRAMEWORK_LABEL, __VA_ARGS__)

#endif
