// The kit's power-save blocker on this platform: while it lives the screen
// stays on (PexaScreenLockTracker).
#ifndef MIVO_PORT_POWER_SAVE_BLOCKER_MIVO_H
#define MIVO_PORT_POWER_SAVE_BLOCKER_MIVO_H

#include <string>

namespace device {

class PowerSaveBlocker {
public:
    enum class PowerSaveBlockerType { kPreventAppSuspension, kPreventDisplaySleep };
    enum class Reason { kAudioPlayback, kVideoPlayback, kOther };
    // Type, reason and description are not used here.
    PowerSaveBlocker(PowerSaveBlockerType type, Reason reason, const std::string& description);
    ~PowerSaveBlocker();
    PowerSaveBlocker(const PowerSaveBlocker&) = delete;
    PowerSaveBlocker& operator=(const PowerSaveBlocker&) = delete;
};

}  // namespace device

#endif
