// Kit log statements to the platform log, tag "chromium".
#ifndef MIVO_PEXA_PORT_LOG_SINK_H
#define MIVO_PEXA_PORT_LOG_SINK_H

#include <string>

#include "base/logging.h"
#include "log_adapter.h"

namespace MIVO {
namespace Pexa {

LogLevelAdapter PlatformLogLevel(logging::LogSeverity severity);
// The kit's whole line: "[MMDD/HHMMSS.uuuuuu:SEVERITY:file(line)] text\n".
std::string FormatKitLogLine(logging::LogSeverity severity, const char* file, int line, const std::string& text);
// Installs the sink (idempotent).
void InstallLogSink();

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_PORT_LOG_SINK_H
