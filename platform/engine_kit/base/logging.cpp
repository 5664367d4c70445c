#include "base/logging.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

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

// One stream per nesting depth: an operand of a statement may log itself.
struct ThreadStreams {
    std::vector<std::unique_ptr<std::ostringstream>> streams;
    size_t depth = 0;
    ~ThreadStreams();
};
thread_local ThreadStreams t_streams;
// Trivially destructible, so still readable from other thread-exit
// destructors that log after the streams have gone.
thread_local bool t_streams_gone = false;

ThreadStreams::~ThreadStreams() { t_streams_gone = true; }

std::ostringstream* TakeStream()
{
    if (t_streams_gone) return nullptr;
    ThreadStreams& pool = t_streams;
    if (pool.depth == pool.streams.size()) pool.streams.push_back(std::make_unique<std::ostringstream>());
    return pool.streams[pool.depth++].get();
}

// Leaves the stream as a new one would be, its buffer kept unless a long
// line grew it.
void ReturnStream(std::ostringstream* stream, size_t length)
{
    constexpr size_t kKeptLength = 4096;
    --t_streams.depth;
    if (length > kKeptLength) {
        t_streams.streams[t_streams.depth] = std::make_unique<std::ostringstream>();
        return;
    }
    stream->str(std::string());
    stream->clear();
    stream->flags(std::ios_base::skipws | std::ios_base::dec);
    stream->precision(6);
    stream->width(0);
    stream->fill(' ');
}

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
    : file_(file), line_(line), severity_(severity), stream_(TakeStream()), owns_stream_(stream_ == nullptr)
{
    if (owns_stream_) stream_ = new std::ostringstream;
}

LogMessage::~LogMessage()
{
    std::string text = stream_->str();
    if (owns_stream_) {
        delete stream_;
    } else {
        ReturnStream(stream_, text.size());
    }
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
