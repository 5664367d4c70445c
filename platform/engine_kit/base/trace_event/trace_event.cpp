/*
 * Holds the process-wide shim pointer; its release store pairs with GetTraceShim's acquire load.
 */
#include "base/trace_event/trace_event.h"

namespace trace_event {
namespace internal {
std::atomic<TraceShim*> g_trace_shim{nullptr};
}  // namespace internal

void SetTraceShim(TraceShim* shim) { internal::g_trace_shim.store(shim, std::memory_order_release); }

}  // namespace trace_event
