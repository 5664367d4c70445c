// Trace macros. Each emits into the trace shim a platform installs
// (SetTraceShim); without one they cost a load and a branch. Section names
// are the event name, then " | name=value" for each argument.
#ifndef ENGINE_KIT_BASE_TRACE_EVENT_TRACE_EVENT_H
#define ENGINE_KIT_BASE_TRACE_EVENT_TRACE_EVENT_H

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>

namespace trace_event {

class TraceShim {
public:
    virtual ~TraceShim() = default;
    // category may be null.
    virtual bool IsCategoryEnabled(const char* category) = 0;
    virtual void BeginSection(const std::string& name) = 0;
    virtual void EndSection() = 0;
    virtual void AsyncBegin(const std::string& name, int32_t id) = 0;
    virtual void AsyncEnd(const std::string& name, int32_t id) = 0;
    virtual void Count(const std::string& name, int64_t value) = 0;
    // Whether the platform traces at all (no category); the spans placed in
    // the raster library ask this alone.
    virtual bool IsTracingOn() { return IsCategoryEnabled(nullptr); }
};

namespace internal {
extern std::atomic<TraceShim*> g_trace_shim;
}  // namespace internal

// Not owned; null removes it. Install before other threads trace.
void SetTraceShim(TraceShim* shim);
// In line: every trace point asks it, most of them with tracing off.
inline TraceShim* GetTraceShim() { return internal::g_trace_shim.load(std::memory_order_acquire); }

// A span for the enclosing scope: opened when the platform traces, closed
// at the scope's end when it (still) traces.
class ScopedSpan {
public:
    explicit ScopedSpan(const std::string& name)
    {
        if (TraceShim* shim = GetTraceShim(); shim && shim->IsTracingOn()) shim->BeginSection(name);
    }
    ~ScopedSpan()
    {
        if (TraceShim* shim = GetTraceShim(); shim && shim->IsTracingOn()) shim->EndSection();
    }
    ScopedSpan(const ScopedSpan&) = delete;
    ScopedSpan& operator=(const ScopedSpan&) = delete;
};

inline std::string SectionName(const char* name) { return name; }
template <class V>
std::string SectionName(const char* name, const char* arg, const V& value)
{
    std::ostringstream s;
    s << name << " | " << arg << "=" << value;
    return s.str();
}
template <class V1, class V2>
std::string SectionName(const char* name, const char* arg1, const V1& v1, const char* arg2, const V2& v2)
{
    std::ostringstream s;
    s << SectionName(name, arg1, v1) << " | " << arg2 << "=" << v2;
    return s.str();
}

// Opens a section for the enclosing scope when the category is enabled.
class ScopedTrace {
public:
    template <class... Args>
    ScopedTrace(const char* category, const char* name, const Args&... args)
    {
        TraceShim* shim = GetTraceShim();
        if (shim && shim->IsCategoryEnabled(category)) {
            shim_ = shim;
            shim->BeginSection(SectionName(name, args...));
        }
    }
    ~ScopedTrace()
    {
        if (shim_) shim_->EndSection();
    }
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;

private:
    TraceShim* shim_ = nullptr;
};

inline TraceShim* EnabledShim(const char* category)
{
    TraceShim* shim = GetTraceShim();
    return shim && shim->IsCategoryEnabled(category) ? shim : nullptr;
}

}  // namespace trace_event

#define TRACE_EVENT_CONCAT_INNER(a, b) a##b
#define TRACE_EVENT_CONCAT(a, b) TRACE_EVENT_CONCAT_INNER(a, b)
#define TRACE_EVENT0(category, name) \
    ::trace_event::ScopedTrace TRACE_EVENT_CONCAT(trace_scope_, __LINE__)(category, name)
#define TRACE_EVENT1(category, name, a1, v1) \
    ::trace_event::ScopedTrace TRACE_EVENT_CONCAT(trace_scope_, __LINE__)(category, name, a1, v1)
#define TRACE_EVENT2(category, name, a1, v1, a2, v2) \
    ::trace_event::ScopedTrace TRACE_EVENT_CONCAT(trace_scope_, __LINE__)(category, name, a1, v1, a2, v2)
#define TRACE_EVENT_BEGIN0(category, name)                                                      \
    do {                                                                                        \
        if (auto* trace_shim = ::trace_event::EnabledShim(category)) trace_shim->BeginSection(name); \
    } while (0)
#define TRACE_EVENT_END0(category, name)                                               \
    do {                                                                               \
        if (auto* trace_shim = ::trace_event::EnabledShim(category)) trace_shim->EndSection(); \
    } while (0)
#define TRACE_EVENT_ASYNC_BEGIN0(category, name, id)                                                    \
    do {                                                                                                \
        if (auto* trace_shim = ::trace_event::EnabledShim(category)) trace_shim->AsyncBegin(name, id); \
    } while (0)
#define TRACE_EVENT_ASYNC_END0(category, name, id)                                                    \
    do {                                                                                              \
        if (auto* trace_shim = ::trace_event::EnabledShim(category)) trace_shim->AsyncEnd(name, id); \
    } while (0)
#define TRACE_COUNTER1(category, name, value)                                                     \
    do {                                                                                          \
        if (auto* trace_shim = ::trace_event::EnabledShim(category)) trace_shim->Count(name, value); \
    } while (0)

#endif
