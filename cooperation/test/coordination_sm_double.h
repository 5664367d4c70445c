// What a test sets in the recording double of the state machine.
#ifndef MIVO_COOPERATION_TEST_COORDINATION_SM_DOUBLE_H
#define MIVO_COOPERATION_TEST_COORDINATION_SM_DOUBLE_H

#include <memory>
#include <string>

#include "pointer_event.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

// What GetLastPointerEvent returns from now on.
void SetLastPointerEvent(std::shared_ptr<ZOD::PointerEvent> event);
// What GetPreparedDevices returns from now on (not journalled).
void SetPreparedDevices(const std::string& remoteNetworkId, const std::string& originNetworkId);

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
