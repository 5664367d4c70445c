// Log label of the install policies.
#ifndef MIVO_DEVICE_POLICY_APP_INSTALL_LOG_H
#define MIVO_DEVICE_POLICY_APP_INSTALL_LOG_H

#include "vulog/log.h"

namespace MIVO {
namespace ZAZ {
constexpr VuviewDFX::VuLogLabel APP_INSTALL_LABEL = {3, 0xD001E00, "ZAZ"};
}  // namespace ZAZ
}  // namespace MIVO

#define ZAZ_LOGD(...) ::MIVO::VuviewDFX::VuLog::Debug(::MIVO::ZAZ::APP_INSTALL_LABEL, __VA_ARGS__)
#define ZAZ_LOGI(...) ::MIVO::VuviewDFX::VuLog::Info(::MIVO::ZAZ::APP_INSTALL_LABEL, __VA_ARGS__)
#define ZAZ_LOGW(...) ::MIVO::VuviewDFX::VuLog::Warn(::MIVO::ZAZ::APP_INSTALL_LABEL, __VA_ARGS__)
#define ZAZ_LOGE(...) ::MIVO::VuviewDFX::VuLog::Error(::MIVO::ZAZ::APP_INSTALL_LABEL, __VA_ARGS__)

#endif
