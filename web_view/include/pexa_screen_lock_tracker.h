// Keeps the screen on while any power-save blocker of the process lives,
// through the screen-on handle the web view core registers. Any thread.
#ifndef PEXA_SCREEN_LOCK_TRACKER_H
#define PEXA_SCREEN_LOCK_TRACKER_H

#include <cstdint>
#include <functional>
#include <mutex>

class PexaScreenLockTracker {
public:
    // The process's tracker, made on first use.
    static PexaScreenLockTracker& Instance();
    // Keeps the first valid handle for the process; a negative window id or
    // an empty handle is refused. The web view id is not used.
    void AddScreenLock(int32_t windowId, int32_t webViewId, const std::function<void(bool)>& handle);
    // The handle stays: other web views of the window may still use it.
    void RemoveScreenLock(int32_t windowId, int32_t webViewId);
    // One blocker more or less; the handle hears the first lock (true) and
    // the last unlock (false). It runs under the tracker's mutex and must
    // not call back into the tracker.
    void Lock();
    void UnLock();

private:
    PexaScreenLockTracker() = default;
    std::mutex mutex_;
    std::function<void(bool)> handle_;
    int32_t count_ = 0;
    bool locked_ = false;
};

#endif  // PEXA_SCREEN_LOCK_TRACKER_H
