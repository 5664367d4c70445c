/*
 * Routes kit log statements to the platform log. The installed sink formats each statement with
 * FormatKitLogLine, translates its severity with PlatformLogLevel and prints the result. The only
 * state kept between lines is a date string per thread, so formatting needs no lock.
 */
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
        // Unlisted negative severities still appear, as DEBUG, while other unlisted values become
        // NONE. SeverityName writes "UNKNOWN" in the line for both.
        default: return severity < 0 ? LogLevelAdapter::DEBUG : LogLevelAdapter::NONE;
    }
}

std::string FormatKitLogLine(logging::LogSeverity severity, const char* file, int line, const std::string& text)
{
    // "MMDD/HHMMSS" changes once a second: each thread keeps the last one,
    // as the local-time conversion costs more than the rest of the line.
    thread_local time_t cached_second = -1;
    // Eleven characters and the terminating null fill this buffer exactly.
    thread_local char date[12];
    timeval now{};
    gettimeofday(&now, nullptr);
    if (now.tv_sec != cached_second) {
        tm local{};
        time_t seconds = now.tv_sec;
        localtime_r(&seconds, &local);
        // tm_mon counts from 0, hence the + 1. The % 100 holds each field to two digits, so the
        // text cannot outgrow date.
        snprintf(date, sizeof(date), "%02d%02d/%02d%02d%02d", (local.tm_mon + 1) % 100, local.tm_mday % 100,
                 local.tm_hour % 100, local.tm_min % 100, local.tm_sec % 100);
        cached_second = seconds;
    }
    char micros[7];
    long usec = static_cast<long>(now.tv_usec);
    // Fills the digits from the right, which keeps leading zeros: 4071 microseconds become
    // "004071".
    for (int i = 5; i >= 0; --i, usec /= 10) micros[i] = static_cast<char>('0' + usec % 10);
    micros[6] = '\0';
    // Keeps only what follows the last slash: "a/b/view.cpp" gives "view.cpp". A path without a
    // slash is used whole, and a null file gives an empty name.
    const char* base = file ? std::strrchr(file, '/') : nullptr;
    base = base ? base + 1 : (file ? file : "");
    const char* name = SeverityName(severity);
    char number[16];
    int number_length = snprintf(number, sizeof(number), "%d", line);
    std::string formatted;
    // Only a size hint to save reallocations; the string still grows if the line is longer.
    formatted.reserve(32 + std::strlen(base) + text.size());
    formatted.append("[").append(date).append(".").append(micros, 6).append(":").append(name).append(":");
    formatted.append(base).append("(").append(number, number_length).append(")] ").append(text).append("\n");
    return formatted;
}

void InstallLogSink()
{
    static std::once_flag once;
    std::call_once(once, [] {
        logging::SetLogSink([](logging::LogSeverity severity, const char* file, int line, const std::string& text) {
            std::string formatted = FormatKitLogLine(severity, file, line, text);
            // The line is passed as an argument, so a percent sign in a message is not taken for a
            // format specifier.
            VuLogAdapter::PrintLog(PlatformLogLevel(severity), "chromium", "%{public}s", formatted.c_str());
        });
    });
}

}  // namespace Pexa
}  // namespace MIVO
