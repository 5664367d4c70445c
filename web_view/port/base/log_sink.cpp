#include "port/base/log_sink.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace MIVO {
namespace Pexa {
namespace {

const char* SeverityName(logging::LogSeverity severity)
{
    switch (severity) {
        case logging::LOGGING_DEBUG: return "DEBUG";
        case logging::LOGGING_INFO: return "INFO";
        case logging::LOGGING_WARNING: return "WARNING";
        case logging::LOGGING_ERROR: return "ERROR";
        case logging::LOGGING_FATAL: return "FATAL";
        default: return "UNKNOWN";
    }
}

}  // namespace

LogLevelAdapter PlatformLogLevel(logging::LogSeverity severity)
{
    switch (severity) {
        case logging::LOGGING_DEBUG: return LogLevelAdapter::DEBUG;
        case logging::LOGGING_INFO: return LogLevelAdapter::INFO;
        case logging::LOGGING_WARNING: return LogLevelAdapter::WARN;
        case logging::LOGGING_ERROR: return LogLevelAdapter::ERROR;
        case logging::LOGGING_FATAL: return LogLevelAdapter::FATAL;
        default: return severity < 0 ? LogLevelAdapter::DEBUG : LogLevelAdapter::NONE;
    }
}

std::string FormatKitLogLine(logging::LogSeverity severity, const char* file, int line, const std::string& text)
{
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    const char* base = file ? std::strrchr(file, '/') : nullptr;
    base = base ? base + 1 : (file ? file : "");
    char prefix[64];
    snprintf(prefix, sizeof(prefix), "[%02d%02d/%02d%02d%02d.%06ld:%s:", local.tm_mon + 1, local.tm_mday, local.tm_hour,
             local.tm_min, local.tm_sec, static_cast<long>(now.tv_usec), SeverityName(severity));
    return std::string(prefix) + base + "(" + std::to_string(line) + ")] " + text + "\n";
}

void InstallLogSink()
{
    static std::once_flag once;
    std::call_once(once, [] {
        logging::SetLogSink([](logging::LogSeverity severity, const char* file, int line, const std::string& text) {
            std::string formatted = FormatKitLogLine(severity, file, line, text);
            VuLogAdapter::PrintLog(PlatformLogLevel(severity), "chromium", "%{public}s", formatted.c_str());
        });
    });
}

}  // namespace Pexa
}  // namespace MIVO
