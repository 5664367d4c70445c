/*
 * Calls Lock on the shared screen lock tracker at construction and UnLock at destruction, so
 * overlapping blockers are counted together.
 */
#include "port/services/device/wake_lock/power_save_blocker/power_save_blocker_mivo.h"

#include "pexa_screen_lock_tracker.h"

namespace device {

PowerSaveBlocker::PowerSaveBlocker(PowerSaveBlockerType, Reason, const std::string&)
{
    PexaScreenLockTracker::Instance().Lock();
}

PowerSaveBlocker::~PowerSaveBlocker() { PexaScreenLockTracker::Instance().UnLock(); }

}  // namespace device
