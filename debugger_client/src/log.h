// The debugger client's log label.
#ifndef MIVO_LUMO_INSPECTOR_LOG_H
#define MIVO_LUMO_INSPECTOR_LOG_H

#include "vulog/log.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {
// Puts every line logged through these macros under one shared label. Each macro passes the label
// ahead of the caller's format and arguments, and ##__VA_ARGS__ drops the comma before it when a
// call has a format and nothing else.
constexpr MIVO::VuviewDFX::VuLogLabel LUMO_LOG_LABEL = {3, 0xD003F00, "LumoCompiler"};
}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO

#define LOGD(fmt, ...) MIVO::VuviewDFX::VuLog::Debug(MIVO::LumoCompiler::Toolchain::LUMO_LOG_LABEL, fmt, ##__VA_ARGS__)
#define LOGI(fmt, ...) MIVO::VuviewDFX::VuLog::Info(MIVO::LumoCompiler::Toolchain::LUMO_LOG_LABEL, fmt, ##__VA_ARGS__)
#define LOGW(fmt, ...) MIVO::VuviewDFX::VuLog::Warn(MIVO::LumoCompiler::Toolchain::LUMO_LOG_LABEL, fmt, ##__VA_ARGS__)
#define LOGE(fmt, ...) MIVO::VuviewDFX::VuLog::Error(MIVO::LumoCompiler::Toolchain::LUMO_LOG_LABEL, fmt, ##__VA_ARGS__)

#endif  // MIVO_LUMO_INSPECTOR_LOG_H
