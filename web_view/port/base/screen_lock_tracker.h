// The screen-on locks of the process: the host's screen-on function is
// told true when the first lock is taken and false when the last one goes.
#ifndef MIVO_PORT_SCREEN_LOCK_TRACKER_H
#define MIVO_PORT_SCREEN_LOCK_TRACKER_H

#include <cstdint>
#include <functional>
#include <mutex>

namespace MIVO {
namespace Pexa {

class PexaScreenLockTracker {
public:
    static PexaScreenLockTracker& Instance();
    // The first valid function is kept for the process; later ones and a
    // negative window id are ignored.
    void AddScreenLock(int32_t window_id, int32_t pexa_id, const std::function<void(bool)>& screen_on);
    // The function stays: other web views of the window may still use it.
    void RemoveScreenLock(int32_t window_id, int32_t pexa_id);
    // A wake lock of a page (media playing); the function is called outside
    // the tracker's lock.
    void Acquire();
    void Release();
    int32_t LockCount();

private:
    PexaScreenLockTracker() = default;
    std::mutex lock_;
    std::function<void(bool)> screen_on_;
    int32_t locks_ = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif
