#include "base/logging.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace logging {
namespace {

std::mutex g_sink_mutex;
std::condition_variable g_sink_replaced_done;
LogSink g_sink;
// Calls into the sink in place and into sinks already replaced; a sink's
// owner may go once SetLogSink has returned.
uint64_t g_sink_generation = 0;
int g_current_calls = 0;
int g_replaced_calls = 0;
thread_local int t_sink_depth = 0;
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
    std::unique_lock<std::mutex> lock(g_sink_mutex);
    g_sink = std::move(sink);
    g_replaced_calls += g_current_calls;
    g_current_calls = 0;
    ++g_sink_generation;
    // From inside a sink its own call cannot end first: nothing is awaited.
    if (t_sink_depth == 0) {
        g_sink_replaced_done.wait(lock, [] { return g_replaced_calls == 0; });
    }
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
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(g_sink_mutex);
        sink = g_sink;
        generation = g_sink_generation;
        if (sink) {
            ++g_current_calls;
        }
    }
    if (sink) {
        ++t_sink_depth;
        sink(severity_, file_, line_, text);
        --t_sink_depth;
        std::lock_guard<std::mutex> lock(g_sink_mutex);
        if (generation == g_sink_generation) {
            --g_current_calls;
        } else if (--g_replaced_calls == 0) {
            g_sink_replaced_done.notify_all();
        }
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
