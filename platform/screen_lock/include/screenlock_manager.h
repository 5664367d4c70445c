// Recording fake of the screen-lock manager.
#ifndef MIVO_PLATFORM_SCREENLOCK_MANAGER_H
#define MIVO_PLATFORM_SCREENLOCK_MANAGER_H

#include <cstdint>

#include "refbase.h"

namespace MIVO {
namespace ScreenLock {

class ScreenLockManager : public RefBase {
public:
    // Null while "screen_lock.missing" is scripted true.
    static sptr<ScreenLockManager> GetInstance();
    int32_t Lock(int32_t userId);
};

}  // namespace ScreenLock
}  // namespace MIVO

#endif
