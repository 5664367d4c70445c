/*
 * Keeps a process-wide list of listener entries and runs their callbacks when memory pressure is
 * reported. Construction adds an entry under g_lock and destruction removes it. A notification
 * copies the list, releases g_lock, then runs each callback under that entry's own lock, so a
 * callback can register other listeners.
 */
#include "base/memory/memory_pressure_listener.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace base {

struct MemoryPressureListener::Entry {
    MemoryPressureCallback callback;
    std::mutex lock;  // held while the callback runs, so removal waits for it
    bool live = true;
};

namespace {

std::mutex g_lock;
std::vector<std::shared_ptr<MemoryPressureListener::Entry>>& Listeners()
{
    // Allocated once and not deleted, so listeners destroyed during static destruction still find
    // the list.
    static auto* listeners = new std::vector<std::shared_ptr<MemoryPressureListener::Entry>>();
    return *listeners;
}
std::atomic<int> g_notifications{0};

}  // namespace

MemoryPressureListener::MemoryPressureListener(MemoryPressureCallback callback)
{
    auto entry = std::make_shared<Entry>();
    entry->callback = std::move(callback);
    entry_ = entry.get();
    std::lock_guard<std::mutex> guard(g_lock);
    Listeners().push_back(std::move(entry));
}

MemoryPressureListener::~MemoryPressureListener()
{
    // Keeps the entry, and the mutex locked below, alive after the list drops it.
    std::shared_ptr<Entry> mine;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto& listeners = Listeners();
        auto it = std::find_if(listeners.begin(), listeners.end(),
                               [this](const std::shared_ptr<Entry>& e) { return e.get() == entry_; });
        if (it == listeners.end()) return;
        mine = *it;
        listeners.erase(it);
    }
    // Waits for a callback in progress. A notification that copied the list earlier then finds
    // live false and skips the entry.
    std::lock_guard<std::mutex> guard(mine->lock);
    mine->live = false;
}

void MemoryPressureListener::NotifyMemoryPressure(MemoryPressureLevel level)
{
    ++g_notifications;
    std::vector<std::shared_ptr<Entry>> listeners;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        listeners = Listeners();
    }
    for (const std::shared_ptr<Entry>& entry : listeners) {
        std::lock_guard<std::mutex> guard(entry->lock);
        if (entry->live && entry->callback) entry->callback(level);
    }
}

int MemoryPressureListener::NotificationCount() { return g_notifications.load(); }

}  // namespace base
