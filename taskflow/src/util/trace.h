// Runtime trace: the platform tracing library loaded by path, the runtime's
// tag, instant and asynchronous end marks, and level-filtered scopes.
#ifndef QRUN_UTIL_TRACE_H
#define QRUN_UTIL_TRACE_H

#include <atomic>
#include <cstdint>
#include <string>

namespace qrun {

constexpr uint64_t QRUN_TRACE_TAG = 0x2000;

// The tag's answer held for the one task run a worker thread is in. A run
// (a task started or resumed on a worker, to its end or its next wait) asks
// the tracing library once, at its start, and every mark and span made on
// that thread until the run ends uses that answer: a task makes about nine,
// each an ask otherwise. The guarantee: a tag switched on or off applies to
// every task run that starts after the switch, on any worker, and at once on
// threads outside a run; a run already going keeps the answer it began with
// (when that is on and the tag has gone off, the tracing library drops the
// lines itself).
class RunTraceTag {
public:
    // The calling worker's run starts now; tagOn is the tag asked for it.
    static void Begin(bool tagOn) { s_answer = tagOn ? 1 : 0; }
    // The run has ended or switched out: marks ask the library again.
    static void End() { s_answer = -1; }
    // 1 or 0 inside a run, -1 outside.
    static int8_t Held() { return s_answer; }

private:
    __attribute__((visibility("hidden"))) static inline thread_local int8_t s_answer = -1;
};

class TraceAdapter {
public:
    using IsTagEnabledFn = bool (*)(uint64_t);
    using StartTraceFn = void (*)(uint64_t, const std::string&, float);
    using FinishTraceFn = void (*)(uint64_t);
    using StartAsyncTraceFn = void (*)(uint64_t, const std::string&, int32_t, float);
    using FinishAsyncTraceFn = void (*)(uint64_t, const std::string&, int32_t);

    static TraceAdapter& Instance();
    bool Load();

    // Whether the runtime tag is on: during a worker's task run the answer
    // that run holds (RunTraceTag), elsewhere the tracing library's now.
    bool TagEnabled() const { return TagOn(); }  // the one adapter there is
    bool AskTag() const { return isTagEnabled != nullptr && isTagEnabled(QRUN_TRACE_TAG); }
    // TagEnabled without looking the adapter up while a run holds the answer.
    static bool TagOn()
    {
        int8_t held = RunTraceTag::Held();
        if (held >= 0) {
            return held != 0;
        }
        return Instance().AskTag();
    }

    IsTagEnabledFn isTagEnabled = nullptr;
    StartTraceFn startTrace = nullptr;
    FinishTraceFn finishTrace = nullptr;
    StartAsyncTraceFn startAsyncTrace = nullptr;
    FinishAsyncTraceFn finishAsyncTrace = nullptr;
    void* handle = nullptr;

    TraceAdapter(const TraceAdapter&) = delete;
    TraceAdapter& operator=(const TraceAdapter&) = delete;

private:
    TraceAdapter() = default;
};

class TraceLevelManager {
public:
    static TraceLevelManager& Instance();
    // The level as one relaxed load once the manager has read it: every span
    // of every task asks it, and the manager's guard and call cost more.
    static uint8_t Current()
    {
        uint8_t levelPlusOne = __atomic_load_n(&s_levelPlusOne, __ATOMIC_RELAXED);
        if (levelPlusOne == 0) {
            Instance();
            levelPlusOne = __atomic_load_n(&s_levelPlusOne, __ATOMIC_RELAXED);
        }
        return static_cast<uint8_t>(levelPlusOne - 1);
    }

    TraceLevelManager(const TraceLevelManager&) = delete;
    TraceLevelManager& operator=(const TraceLevelManager&) = delete;

private:
    TraceLevelManager();
    // 0 until the manager has read the level, then the level plus one.
    __attribute__((visibility("hidden"))) static uint8_t s_levelPlusOne;
};

// The trace level QRUN_TRACE_LEVEL text selects (logging as at load).
uint8_t TraceLevelFromEnv(const char* text);

// Span of the runtime tag, opened only when the trace level reaches level.
class ScopedTrace {
public:
    ScopedTrace(uint64_t level, const char* name);
    // A span inside enclosing, opened only when enclosing was: the tag is
    // asked once for the whole nest (a submission opens up to six).
    ScopedTrace(uint64_t level, const char* name, const ScopedTrace& enclosing);
    ~ScopedTrace();
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;
    // True when this span was opened.
    bool Began() const { return isTraceEnable_.load(std::memory_order_relaxed); }

private:
    // Begins the span when the tag is on.
    __attribute__((visibility("hidden"))) void Open(const char* name);
    // Begins the span; enclosing found the tag on.
    __attribute__((visibility("hidden"))) void OpenInside(const char* name);
    __attribute__((visibility("hidden"))) void Close();

    std::atomic<bool> isTraceEnable_{false};
};

// Instant mark: the name is built (prefix + id) only when the tag is on.
void TraceInstant(const char* prefix, uint64_t id);
// Instant mark inside enclosing, a span of enclosingLevel: while the trace
// level opens such spans, the tag enclosing asked at its begin stands for
// the mark too (it is made under a lock, where asking costs everyone).
void TraceInstant(const char* prefix, uint64_t id, const ScopedTrace& enclosing, uint64_t enclosingLevel);
void TraceInstantName(const std::string& name);
// Whether a mark made inside enclosing, a span of enclosingLevel, is on:
// the tag enclosing asked at its begin while the trace level opens such
// spans, else the tag asked now.
bool TraceTagOn(const ScopedTrace& enclosing, uint64_t enclosingLevel);
void TraceAsyncEnd(const char* name, int32_t id);
void TraceBegin(const std::string& name);
void TraceEnd();

}  // namespace qrun

#endif
