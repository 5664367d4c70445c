// Process-wide memory-pressure notifications: a listener is told each
// level passed to NotifyMemoryPressure, on the notifying thread, for as
// long as it lives.
#ifndef BASE_MEMORY_MEMORY_PRESSURE_LISTENER_H_
#define BASE_MEMORY_MEMORY_PRESSURE_LISTENER_H_

#include <functional>

namespace base {

class MemoryPressureListener {
public:
    enum MemoryPressureLevel {
        MEMORY_PRESSURE_LEVEL_NONE = 0,
        MEMORY_PRESSURE_LEVEL_MODERATE = 1,
        MEMORY_PRESSURE_LEVEL_CRITICAL = 2,
    };
    using MemoryPressureCallback = std::function<void(MemoryPressureLevel)>;

    explicit MemoryPressureListener(MemoryPressureCallback callback);
    ~MemoryPressureListener();
    MemoryPressureListener(const MemoryPressureListener&) = delete;
    MemoryPressureListener& operator=(const MemoryPressureListener&) = delete;

    // Tells every live listener (any thread; listeners are called without
    // the registry lock, each kept alive for its call by the registry).
    static void NotifyMemoryPressure(MemoryPressureLevel level);
    // The number of notifications so far, for tests and tools.
    static int NotificationCount();

    struct Entry;

private:
    Entry* entry_;
};

}  // namespace base

#endif
