// The cooperation state machine, as far as the input device manager
// calls it; the rest of the state machine completes the class.
#ifndef MIVO_COOPERATION_COORDINATION_SM_H
#define MIVO_COOPERATION_COORDINATION_SM_H

#include <string>
#include <vector>

#include "singleton.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

class CoordinationSM {
public:
    // A keyboard was plugged in (or announced again).
    void OnKeyboardOnline(const std::string& dhid);
    // A pointer went: its dhid and those of the keyboards lent with it.
    void OnPointerOffline(const std::string& dhid, const std::vector<std::string>& inputDeviceDhids);
    // A local keyboard of type 2 went.
    void OnKeyboardOffline(const std::string& dhid);
};

#define CooSM ::MIVO::DelayedSingleton<::MIVO::Kovra::DeviceStatus::CoordinationSM>::GetInstance()

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
