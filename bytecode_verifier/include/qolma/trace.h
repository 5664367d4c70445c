#ifndef QOLMA_TRACE_H
#define QOLMA_TRACE_H

#include <string>

namespace qolma::trace {

namespace internal {
// The open trace marker file, or -1 while tracing is off. Written during
// start-up; tests may point it at a descriptor of their own.
extern int g_trace_marker_fd;

// Opens the trace marker when QOLMA_TRACE is exactly "1".
bool DoInit();
void DoBeginTracePoint(const char* name);
void DoEndTracePoint();
}  // namespace internal

inline bool IsEnabled() { return internal::g_trace_marker_fd != -1; }

// Begins a trace point when tracing is on and ends it on destruction.
class ScopedTrace {
public:
    explicit ScopedTrace(const std::string& name);
    ~ScopedTrace();
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;

private:
    bool begun_;
};

}  // namespace qolma::trace

#endif  // QOLMA_TRACE_H
