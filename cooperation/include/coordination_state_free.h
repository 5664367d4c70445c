// STATE_FREE: this device uses its own input. An activation moves the local
// start device to a peer; a deactivation has work only when it unchains.
#ifndef MIVO_COOPERATION_COORDINATION_STATE_FREE_H
#define MIVO_COOPERATION_COORDINATION_STATE_FREE_H

#include "i_coordination_state.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

class CoordinationStateFree : public ICoordinationState {
public:
    CoordinationStateFree() = default;
    ~CoordinationStateFree() override = default;

    int32_t ActivateCoordination(const std::string& remoteNetworkId, int32_t startDeviceId) override;
    int32_t DeactivateCoordination(const std::string& remoteNetworkId, bool isUnchained,
                                   const std::pair<std::string, std::string>& preparedNetworkId) override;
    int32_t ProcessStart(const std::string& remoteNetworkId, int32_t startDeviceId);
};

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
