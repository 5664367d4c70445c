#include "base/logging.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace logging {
namespace {

std::mutex g_sink_mutex;
LogSink g_sink;
std::atomic<int> g_min_level{LOGGING_INFO};

const char* SeverityName(LogSeverity severity)
{
    switch (severity) {
        case LOGGING_DEBUG: return "DEBUG";
        case LOGGING_INFO: return "INFO";
        case LOGGING_WARNING: return "WARNING";
        case LOGGING_ERROR: return "ERROR";
        default: return "FATAL";
    }
}

}  // namespace

void SetLogSink(LogSink sink)
{
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    g_sink = std::move(sink);
}

void SetMinLogLevel(LogSeverity level) { g_min_level.store(level); }

LogSeverity GetMinLogLevel() { return static_cast<LogSeverity>(g_min_level.load()); }

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity)
{
}

LogMessage::~LogMessage()
{
    std::string text = stream_.str();
    LogSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sink_mutex);
        sink = g_sink;
    }
    if (sink) {
        sink(severity_, file_, line_, text);
        return;
    }
    std::fprintf(stderr, "[%s %s:%d] %s\n", SeverityName(severity_), file_, line_, text.c_str());
}

void CheckFailed(const char* file, int line, const std::string& text)
{
    {
        LogMessage message(file, line, LOGGING_FATAL);
        message.stream() << text;
    }
    std::abort();
}

}  // namespace logging
