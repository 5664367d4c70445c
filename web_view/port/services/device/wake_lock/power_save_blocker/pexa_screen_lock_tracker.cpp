/*
 * Counts the holders that want the screen kept on and calls one registered handle when the first
 * arrives and the last leaves. With two holders, the count goes 0 to 1 and calls handle_(true), 1
 * to 2 and back to 1 without a call, then 1 to 0 and calls handle_(false).
 */
#include "pexa_screen_lock_tracker.h"

#include "base/logging.h"

PexaScreenLockTracker& PexaScreenLockTracker::Instance()
{
    static PexaScreenLockTracker tracker;
    return tracker;
}

void PexaScreenLockTracker::AddScreenLock(int32_t windowId, int32_t, const std::function<void(bool)>& handle)
{
    if (windowId < 0 || !handle) {
        LOG(ERROR) << "invalid windowId or handle";
        return;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    // The first valid handle stays; later registrations are ignored, and RemoveScreenLock does not
    // clear it.
    if (handle_) return;
    LOG(DEBUG) << "register screen on function";
    handle_ = handle;
}

void PexaScreenLockTracker::RemoveScreenLock(int32_t, int32_t) { LOG(DEBUG) << "no need to unregister"; }

void PexaScreenLockTracker::Lock()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (!handle_) {
        LOG(ERROR) << "set screen on function is nullptr";
        return;
    }
    int32_t before = count_++;
    if (before == -1) {
        LOG(ERROR) << "pexa screen lock wrong, count_ = " << count_;
    } else if (!locked_) {
        locked_ = true;
        // Runs with mutex_ held, so the handle must not call back into this tracker: the mutex is
        // not recursive.
        handle_(true);
    } else {
        LOG(DEBUG) << "pexa screen lock ignore, count_ = " << count_;
    }
}

void PexaScreenLockTracker::UnLock()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (!handle_) {
        LOG(ERROR) << "set screen on function is nullptr";
        return;
    }
    if (count_ <= 0) {
        // A blocker made before the handle was registered was never
        // counted: going below zero would leave the next blocker without
        // the screen kept on.
        count_ = 0;
        LOG(ERROR) << "pexa screen unlock wrong, count_ = " << count_;
        return;
    }
    int32_t before = count_--;
    if (locked_ && before == 1) {
        locked_ = false;
        handle_(false);
    } else {
        LOG(DEBUG) << "pexa screen unlock ignore, count_ = " << count_;
    }
}
