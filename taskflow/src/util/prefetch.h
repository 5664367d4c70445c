// Prefetches for writing. A line another core wrote last, fetched with a
// read prefetch, arrives shared, and the write that follows pays a second
// round trip to take it over; these ask for it in the state a write needs.
#ifndef QRUN_UTIL_PREFETCH_H
#define QRUN_UTIL_PREFETCH_H

#include <cstddef>

namespace qrun {

inline void PrefetchLineForWrite(const void* address)
{
#if defined(__x86_64__)
    // Decoded as a no-op by cores without it.
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address, 1, 3);
#endif
}

// Every line of size bytes from object, the last one included when the
// object ends past the last line started.
inline void PrefetchForWrite(const void* object, size_t size)
{
    const char* first = static_cast<const char*>(object);
    for (size_t offset = 0; offset < size; offset += 64) {
        PrefetchLineForWrite(first + offset);
    }
    PrefetchLineForWrite(first + size - 1);
}

}  // namespace qrun

#endif
