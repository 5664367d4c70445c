/*
 * Forwards trace marks and spans to functions looked up at run time in a shared library, so a
 * process without that library still runs and its marks do nothing. Two gates stand before a span:
 * the level read from the environment and the tag, answered by the current task run or else by the
 * library. A span that passes both sets a flag, which its destructor and the spans nested in it go
 * by instead of asking again.
 */
#include "util/trace.h"

#include <dlfcn.h>

#include <cstdlib>

#include "util/qrun_log.h"

#ifndef QRUN_TRACE_LIBRARY_PATH
#define QRUN_TRACE_LIBRARY_PATH "/system/lib64/chipset-pub-sdk/libvutrace_meter.so"
#endif

namespace qrun {

namespace {
const char* const TRACE_LIB_PATH = QRUN_TRACE_LIBRARY_PATH;

// Reads the level while the binary is loading, before constructors of default priority. A span
// made earlier still still gets it, since Current() calls Instance() when it finds 0.
__attribute__((constructor(205))) void TraceInit()
{
    TraceLevelManager::Instance();
}
}  // namespace

TraceAdapter& TraceAdapter::Instance()
{
    // The lambda runs once, with concurrent first callers waiting for it. Load's result is dropped
    // here: after a failure the null function pointers are what callers test.
    static TraceAdapter* adapter = [] {
        auto* created = new TraceAdapter();  // lives until process exit
        created->Load();
        return created;
    }();
    return *adapter;
}

bool TraceAdapter::Load()
{
    if (handle != nullptr) {
        QRUN_LOGD("handle exits\n");
        return true;
    }
    // RTLD_NOW resolves the library's own symbols here, so an unresolved one fails the load and
    // not a later trace call.
    handle = dlopen(TRACE_LIB_PATH, RTLD_NOW);
    if (handle == nullptr) {
        QRUN_LOGE("load so[%s] fail\n", TRACE_LIB_PATH);
        return false;
    }
    const char* names[] = {"IsTagEnabled", "StartTrace", "FinishTrace", "StartAsyncTrace", "FinishAsyncTrace"};
    // Paired with names by index, so both arrays must keep the same order.
    void** slots[] = {reinterpret_cast<void**>(&isTagEnabled), reinterpret_cast<void**>(&startTrace),
                      reinterpret_cast<void**>(&finishTrace), reinterpret_cast<void**>(&startAsyncTrace),
                      reinterpret_cast<void**>(&finishAsyncTrace)};
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) {
        *slots[i] = dlsym(handle, names[i]);
        // Stopping here leaves later slots null: without FinishTrace, the first two are set and
        // the last three are not.
        if (*slots[i] == nullptr) {
            QRUN_LOGE("load func %s from %s failed\n", names[i], TRACE_LIB_PATH);
            return false;
        }
    }
    return true;
}

uint8_t TraceLevelFromEnv(const char* text)
{
    int value = 0;
    if (!ParseLeadingInt(text, value)) {
        return 1;
    }
    // The cast rejects negatives with the same test: -1 becomes a huge unsigned number and falls
    // back to level 1.
    if (static_cast<unsigned int>(value) <= 3) {
        QRUN_LOGW_AS("TraceLevelManager", "set trace level %d\n", value);
        return static_cast<uint8_t>(value);
    }
    QRUN_LOGE_AS("TraceLevelManager", "get invalid trace level, %d\n", value);
    return 1;
}

uint8_t TraceLevelManager::s_levelPlusOne = 0;

TraceLevelManager::TraceLevelManager()
{
    uint8_t level = TraceLevelFromEnv(std::getenv("QRUN_TRACE_LEVEL"));
    // Level 2 is stored as 3 and level 0 as 1, keeping 0 for "not read yet". Relaxed order is
    // enough, as no other data is published through this byte.
    __atomic_store_n(&s_levelPlusOne, static_cast<uint8_t>(level + 1), __ATOMIC_RELAXED);
}

TraceLevelManager& TraceLevelManager::Instance()
{
    static TraceLevelManager manager;
    return manager;
}

// The checks stay apart from the begin itself, which builds a string: a
// task passes several spans, and inside a run with the tag off each then
// costs the level's load and the held answer's, with no frame to set up.
ScopedTrace::ScopedTrace(uint64_t level, const char* name)
{
    // Only a held 0 stops here; -1, outside a run, goes on to Open, which asks the library.
    if (TraceLevelManager::Current() >= level && RunTraceTag::Held() != 0) {
        Open(name);
    }
}

ScopedTrace::ScopedTrace(uint64_t level, const char* name, const ScopedTrace& enclosing)
{
    if (TraceLevelManager::Current() >= level && enclosing.Began()) {
        OpenInside(name);
    }
}

ScopedTrace::~ScopedTrace()
{
    // Goes by the flag and not the tag, so a span begun before the tag went off is still finished.
    if (Began()) {
        Close();
    }
}

__attribute__((noinline)) void ScopedTrace::Open(const char* name)
{
    TraceAdapter& adapter = TraceAdapter::Instance();
    if (adapter.startTrace != nullptr && adapter.TagEnabled()) {
        adapter.startTrace(QRUN_TRACE_TAG, name, -1.0f);
        // The end follows the begin it closes: the tag is asked once per
        // span, which every task pays several times.
        isTraceEnable_.store(true, std::memory_order_relaxed);
    }
}

__attribute__((noinline)) void ScopedTrace::OpenInside(const char* name)
{
    // Needs no null test: enclosing can only have begun after Open found startTrace set.
    TraceAdapter::Instance().startTrace(QRUN_TRACE_TAG, name, -1.0f);
    isTraceEnable_.store(true, std::memory_order_relaxed);
}

__attribute__((noinline)) void ScopedTrace::Close()
{
    TraceAdapter& adapter = TraceAdapter::Instance();
    if (adapter.finishTrace != nullptr) {
        adapter.finishTrace(QRUN_TRACE_TAG);
    }
}

void TraceInstantName(const std::string& name)
{
    TraceAdapter& adapter = TraceAdapter::Instance();
    if (adapter.startTrace != nullptr && adapter.TagEnabled()) {
        adapter.startTrace(QRUN_TRACE_TAG, name, -1.0f);
    }
    if (adapter.finishTrace != nullptr && adapter.TagEnabled()) {
        adapter.finishTrace(QRUN_TRACE_TAG);
    }
}

bool TraceTagOn(const ScopedTrace& enclosing, uint64_t enclosingLevel)
{
    // At level 1 with an enclosingLevel of 2, enclosing was never opened whatever the tag, so its
    // flag says nothing and the tag is asked.
    if (TraceLevelManager::Current() < enclosingLevel) {
        return TraceAdapter::TagOn();
    }
    return enclosing.Began();
}

void TraceInstant(const char* prefix, uint64_t id)
{
    if (!TraceAdapter::TagOn()) {
        return;
    }
    TraceInstantName(std::string(prefix) + std::to_string(id));
}

void TraceInstant(const char* prefix, uint64_t id, const ScopedTrace& enclosing, uint64_t enclosingLevel)
{
    if (!TraceTagOn(enclosing, enclosingLevel)) {
        return;
    }
    TraceAdapter& adapter = TraceAdapter::Instance();
    // The one answer above covers both calls, so a tag switched in between cannot split the pair.
    if (adapter.startTrace != nullptr) {
        adapter.startTrace(QRUN_TRACE_TAG, std::string(prefix) + std::to_string(id), -1.0f);
    }
    if (adapter.finishTrace != nullptr) {
        adapter.finishTrace(QRUN_TRACE_TAG);
    }
}

void TraceAsyncEnd(const char* name, int32_t id)
{
    if (!TraceAdapter::TagOn()) {
        return;
    }
    TraceAdapter& adapter = TraceAdapter::Instance();
    if (adapter.finishAsyncTrace != nullptr) {
        adapter.finishAsyncTrace(QRUN_TRACE_TAG, name, id);
    }
}

// Nothing records that this span began: the caller must match it with TraceEnd, which passes no
// name and checks the tag for itself.
void TraceBegin(const std::string& name)
{
    TraceAdapter& adapter = TraceAdapter::Instance();
    if (adapter.startTrace != nullptr && adapter.TagEnabled()) {
        adapter.startTrace(QRUN_TRACE_TAG, name, -1.0f);
    }
}

void TraceEnd()
{
    TraceAdapter& adapter = TraceAdapter::Instance();
    if (adapter.finishTrace != nullptr && adapter.TagEnabled()) {
        adapter.finishTrace(QRUN_TRACE_TAG);
    }
}

}  // namespace qrun
