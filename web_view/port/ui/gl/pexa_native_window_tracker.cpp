/*
 * Maps numeric ids to native window pointers under one lock, so a window can be passed around as
 * an integer.
 */
#include "pexa_native_window_tracker.h"

PexaNativeWindowTracker& PexaNativeWindowTracker::Instance()
{
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static PexaNativeWindowTracker* tracker = new PexaNativeWindowTracker();
    return *tracker;
}

uint32_t PexaNativeWindowTracker::AddNativeWindow(void* window)
{
    std::lock_guard<std::mutex> lock(lock_);
    uint32_t id = ++last_id_;
    windows_.emplace(id, window);  // an id already present keeps its entry
    return id;
}

void* PexaNativeWindowTracker::GetNativeWindow(unsigned int id)
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second;
}
