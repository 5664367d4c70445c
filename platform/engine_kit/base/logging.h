// The kit's log statement and its sink. The engine's own code writes
// LOG(INFO) << ...; each finished statement goes to the sink as one line.
#ifndef ENGINE_KIT_BASE_LOGGING_H
#define ENGINE_KIT_BASE_LOGGING_H

#include <functional>
#include <sstream>
#include <string>

namespace logging {

enum LogSeverity { LOGGING_DEBUG = -1, LOGGING_INFO = 0, LOGGING_WARNING = 1, LOGGING_ERROR = 2, LOGGING_FATAL = 3 };

// Receives every finished log statement: severity, source file, line, text.
// Called on the thread that logged; the sink must be thread safe.
using LogSink = std::function<void(LogSeverity, const char* file, int line, const std::string& text)>;

// Replaces the sink (an empty one restores the default, which writes to
// stderr); once it returns, the old sink is no longer running on any thread.
// Statements below the minimum level are dropped.
void SetLogSink(LogSink sink);
void SetMinLogLevel(LogSeverity level);
LogSeverity GetMinLogLevel();

class LogMessage {
public:
    LogMessage(const char* file, int line, LogSeverity severity);
    ~LogMessage();
    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;
    std::ostream& stream() { return *stream_; }

private:
    const char* file_;
    int line_;
    LogSeverity severity_;
    // The thread's stream for this nesting depth: building one per statement
    // costs more than the rest of the statement's formatting.
    std::ostringstream* stream_;
    bool owns_stream_;
};

// Swallows the stream of a statement below the minimum level.
struct LogMessageVoidify {
    void operator&(std::ostream&) {}
};

}  // namespace logging

#define LOG_SEVERITY_DEBUG ::logging::LOGGING_DEBUG
#define LOG_SEVERITY_INFO ::logging::LOGGING_INFO
#define LOG_SEVERITY_WARNING ::logging::LOGGING_WARNING
#define LOG_SEVERITY_ERROR ::logging::LOGGING_ERROR
#define LOG_SEVERITY_FATAL ::logging::LOGGING_FATAL

#define LOG_IS_ON(severity) (LOG_SEVERITY_##severity >= ::logging::GetMinLogLevel())
#define LOG(severity)                                   \
    !LOG_IS_ON(severity) ? (void)0                      \
                         : ::logging::LogMessageVoidify() & \
                               ::logging::LogMessage(__FILE__, __LINE__, LOG_SEVERITY_##severity).stream()

// The non-fatal report of a state that should not occur: one ERROR line
// beginning "Check failed: false. " at the caller's position.
#define NOTREACHED() LOG(ERROR) << "Check failed: false. "

namespace logging {
// Ends a failed CHECK: logs the line at FATAL and stops the process.
[[noreturn]] void CheckFailed(const char* file, int line, const std::string& text);

class CheckMessage {
public:
    CheckMessage(const char* file, int line, const char* condition) : file_(file), line_(line)
    {
        stream_ << "Check failed: " << condition << ". ";
    }
    [[noreturn]] ~CheckMessage() { CheckFailed(file_, line_, stream_.str()); }
    CheckMessage(const CheckMessage&) = delete;
    CheckMessage& operator=(const CheckMessage&) = delete;
    std::ostream& stream() { return stream_; }

private:
    const char* file_;
    int line_;
    std::ostringstream stream_;
};
}  // namespace logging

// A violated programming contract: logged, then the process stops.
#define CHECK(condition) \
    (condition) ? (void)0 : ::logging::LogMessageVoidify() & ::logging::CheckMessage(__FILE__, __LINE__, #condition).stream()

#endif
