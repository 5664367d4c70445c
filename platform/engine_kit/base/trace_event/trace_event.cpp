#include "base/trace_event/trace_event.h"

#include <atomic>

namespace trace_event {
namespace {
std::atomic<TraceShim*> g_shim{nullptr};
}  // namespace

void SetTraceShim(TraceShim* shim) { g_shim.store(shim, std::memory_order_release); }

TraceShim* GetTraceShim() { return g_shim.load(std::memory_order_acquire); }

}  // namespace trace_event
