/*
 * Counts locks under a mutex and, when the count leaves or returns to 0, copies the registered
 * function and calls the copy after unlocking, so that the function may itself call the tracker.
 */
#include "port/base/screen_lock_tracker.h"

#include "base/logging.h"

namespace MIVO {
namespace Pexa {

PexaScreenLockTracker& PexaScreenLockTracker::Instance()
{
    static auto* tracker = new PexaScreenLockTracker();
    return *tracker;
}

void PexaScreenLockTracker::AddScreenLock(int32_t window_id, int32_t, const std::function<void(bool)>& screen_on)
{
    if (window_id < 0 || !screen_on) {
        LOG(ERROR) << "invalid windowId or handle";
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (screen_on_) return;
    LOG(INFO) << "register screen on function";
    screen_on_ = screen_on;
}

void PexaScreenLockTracker::RemoveScreenLock(int32_t, int32_t) { LOG(INFO) << "no need to unregister"; }

void PexaScreenLockTracker::Acquire()
{
    std::function<void(bool)> tell;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Of two Acquire calls in a row, only the step from 0 to 1 takes the copy; the step to 2
        // stays silent.
        if (locks_++ == 0) tell = screen_on_;
    }
    if (tell) tell(true);
}

void PexaScreenLockTracker::Release()
{
    std::function<void(bool)> tell;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A surplus release is ignored: a negative count would make the next Acquire miss its step
        // from 0.
        if (locks_ == 0) return;
        if (--locks_ == 0) tell = screen_on_;
    }
    if (tell) tell(false);
}

int32_t PexaScreenLockTracker::LockCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return locks_;
}

}  // namespace Pexa
}  // namespace MIVO
