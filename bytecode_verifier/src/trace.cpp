/*
 * Writes begin and end marks for scoped sections to the kernel's trace marker file when the
 * environment variable QOLMA_TRACE is exactly "1". A static object opens that file during
 * start-up, g_trace_marker_fd keeps the descriptor, and each ScopedTrace writes its pair of marks
 * through it.
 */
#include "qolma/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qolma/logger.h"

namespace qolma::trace {

namespace internal {

int g_trace_marker_fd = -1;

bool DoInit()
{
    if (g_trace_marker_fd != -1) {
        QOLMA_LOG(ERROR, TRACE) << "Already init.";
        return false;
    }
    const char* value = std::getenv("QOLMA_TRACE");
    if (value == nullptr) {
        return false;
    }
    if (std::string(value) == "1") {
        constexpr const char* PATH = "/sys/kernel/debug/tracing/trace_marker";
        g_trace_marker_fd = ::open(PATH, O_WRONLY | O_CLOEXEC);
        if (g_trace_marker_fd == -1) {
            QOLMA_PLOG(ERROR, TRACE) << "Cannot open file: " << PATH;
            return false;
        }
        QOLMA_LOG(INFO, TRACE) << "Trace enabled";
        return true;
    }
    QOLMA_LOG(INFO, TRACE) << "Cannot init, " << "QOLMA_TRACE" << "=" << value;
    return false;
}

void DoBeginTracePoint(const char* name)
{
    // For process 42 and the name load this writes B|42|load.
    if (::dprintf(g_trace_marker_fd, "B|%d|%s", ::getpid(), name) < 0) {
        QOLMA_LOG(ERROR, TRACE) << "Cannot write trace event. Try enabling tracing and run app again";
    }
}

void DoEndTracePoint()
{
    if (::dprintf(g_trace_marker_fd, "E|") < 0) {
        QOLMA_LOG(ERROR, TRACE) << "Cannot write trace event. Try enabling tracing and run app again";
    }
}

}  // namespace internal

// begun_ fixes the choice at construction, so the destructor writes an end mark only where a begin
// was attempted.
ScopedTrace::ScopedTrace(const std::string& name) : begun_(IsEnabled())
{
    if (begun_) {
        internal::DoBeginTracePoint(name.c_str());
    }
}

ScopedTrace::~ScopedTrace()
{
    if (begun_) {
        internal::DoEndTracePoint();
    }
}

namespace {
struct TraceInit {
    TraceInit() { internal::DoInit(); }
};
// Runs before static objects in the same linked image that have a higher priority number or none.
TraceInit g_trace_init __attribute__((init_priority(2002)));
}  // namespace

}  // namespace qolma::trace
