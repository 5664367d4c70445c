/*
 * Routes the kit's trace macros and the free trace functions to the platform's trace adapter.
 * Begins, ends and counts first pass a cached on/off answer that is asked again when the
 * wall-clock second changes, so a switch of tracing may be noticed up to a second late.
 * InstallTraceShim sets one static shim whose section and count methods forward to the free
 * functions, while async events go straight to the adapter's implementation.
 */
#include "port/base/trace_shim.h"

#include <atomic>
#include <cstring>
#include <ctime>

#include "base/trace_event/trace_event.h"
#include "log_adapter.h"
#include "mivo_adapter_helper.h"

namespace {

constexpr char kDisabledByDefault[] = "disabled-by-default-";

// The last asked second and the answer in one word (second << 1 | on), so
// that a trace point with tracing off costs one clock read and one load.
std::atomic<int64_t> g_asked{0};

MIVO::Pexa::VuTraceAdapter* TraceAdapter() { return MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetVuTraceAdapterInstance(); }

__attribute__((noinline)) bool AskTracingOn(int64_t now)
{
    MIVO::Pexa::VuTraceAdapter* adapter = TraceAdapter();
    bool on = adapter && adapter->IsTraceEnabled();
    // Second 1000 with tracing on is stored as 2001: shifting right gives 1000 back, and the low
    // bit is the answer. Relaxed order is enough because the single word carries both parts and
    // guards no other data.
    g_asked.store(now << 1 | (on ? 1 : 0), std::memory_order_relaxed);
    return on;
}

// In line in the shim's own calls; the adapter is asked once a second.
inline bool TracingOn()
{
    int64_t now = static_cast<int64_t>(time(nullptr));
    int64_t asked = g_asked.load(std::memory_order_relaxed);
    if (__builtin_expect((asked >> 1) == now, 1)) return (asked & 1) != 0;
    return AskTracingOn(now);
}

class PexaTraceShim : public trace_event::TraceShim {
public:
    bool IsCategoryEnabled(const char* category) override
    {
        // The cheap test first: with tracing off a trace point costs one
        // clock read.
        return TracingOn() && TraceShimIsCategoryEnabled(category);
    }
    void BeginSection(const std::string& name) override { TraceShimBeginSection(name); }
    void EndSection() override { TraceShimEndSection(""); }
    void AsyncBegin(const std::string& name, int32_t id) override
    {
        if (TracingOn()) MIVO::Pexa::VuTraceAdapterImpl::GetInstance().StartAsyncTrace(name, id, -1.0f);
    }
    void AsyncEnd(const std::string& name, int32_t id) override
    {
        if (TracingOn()) MIVO::Pexa::VuTraceAdapterImpl::GetInstance().FinishAsyncTrace(name, id);
    }
    void Count(const std::string& name, int64_t value) override { TraceShimCount(name, value); }
    bool IsTracingOn() override { return TracingOn(); }
};

}  // namespace

bool TraceShimGetCategoryEnabled() { return TracingOn(); }

bool TraceShimIsCategoryEnabled(const char* category)
{
    MIVO::Pexa::SystemPropertiesAdapter* properties =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetSystemPropertiesInstance();
    // The debug property turns on every category, the disabled-by-default ones and a null name
    // included.
    if (properties && properties->IsTraceDebugOn()) return true;
    if (!category) return false;
    // The size less one leaves out the terminating zero, which makes this a prefix test: "base" is
    // enabled, "disabled-by-default-x" is not.
    return std::strncmp(category, kDisabledByDefault, sizeof(kDisabledByDefault) - 1) != 0;
}

void TraceShimBeginSection(const std::string& name)
{
    if (!TraceShimGetCategoryEnabled()) return;
    if (MIVO::Pexa::VuTraceAdapter* adapter = TraceAdapter()) adapter->StartTrace(name, -1.0f);
}

// The name is ignored, since FinishTrace takes none.
void TraceShimEndSection(const std::string&)
{
    if (!TraceShimGetCategoryEnabled()) return;
    if (MIVO::Pexa::VuTraceAdapter* adapter = TraceAdapter()) adapter->FinishTrace();
}

void TraceShimEndExplicit() { TraceShimEndSection(""); }

void TraceShimCount(const std::string& name, int64_t value)
{
    if (!TraceShimGetCategoryEnabled()) return;
    if (MIVO::Pexa::VuTraceAdapter* adapter = TraceAdapter()) adapter->CountTrace(name, value);
}

namespace MIVO {
namespace Pexa {

void InstallTraceShim()
{
    // Static because SetTraceShim receives its address, which has to stay valid after this call
    // returns.
    static PexaTraceShim shim;
    if (trace_event::GetTraceShim() != &shim) trace_event::SetTraceShim(&shim);
}

ScopedPexaTrace::ScopedPexaTrace(const std::string& name)
{
    if (TraceShimGetCategoryEnabled()) {
        TraceShimBeginSection(name);
        begun_ = true;
    }
}

ScopedPexaTrace::~ScopedPexaTrace()
{
    // Goes by the remembered begin and does not ask again: if tracing is found off by the end of
    // the scope, the open section must still be closed.
    if (begun_) {
        if (VuTraceAdapter* adapter = TraceAdapter()) adapter->FinishTrace();
    }
}

}  // namespace Pexa
}  // namespace MIVO
