// Native windows by small integer ids: the engine carries a window as a
// 32-bit widget value. Any thread.
#ifndef PEXA_NATIVE_WINDOW_TRACKER_H
#define PEXA_NATIVE_WINDOW_TRACKER_H

#include <cstdint>
#include <mutex>
#include <unordered_map>

class PexaNativeWindowTracker {
public:
    // The process's tracker, made on first use and never destroyed.
    static PexaNativeWindowTracker& Instance();
    // Registers window (not dereferenced; null included) under a new id:
    // 1, 2, ... (wrapping at 2^32). Entries are never removed.
    uint32_t AddNativeWindow(void* window);
    // What was registered under id, or null.
    void* GetNativeWindow(unsigned int id);

private:
    PexaNativeWindowTracker() = default;
    std::mutex lock_;
    std::unordered_map<uint32_t, void*> windows_;
    uint32_t last_id_ = 0;
};

#endif  // PEXA_NATIVE_WINDOW_TRACKER_H
