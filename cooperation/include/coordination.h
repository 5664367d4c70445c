// The request interface's implementation: records who asked, then hands
// the request to the state machine.
#ifndef MIVO_COOPERATION_COORDINATION_H
#define MIVO_COOPERATION_COORDINATION_H

#include "i_coordination.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

// The class has no data members, so an object carries no request state of its own between calls.
class Coordination final : public ICoordination {
public:
    Coordination() = default;
    void PrepareCoordination() override;
    void UnprepareCoordination() override;
    // Returns 0 when the start is accepted and another value when it is refused, for example while
    // another start is in progress. The session is passed along because the answer goes back to it
    // as a packet, at most one for each request.
    int32_t ActivateCoordination(std::shared_ptr<StreamSession> sess, int32_t userData,
                                 const std::string& remoteNetworkId, int32_t startDeviceId) override;
    int32_t DeactivateCoordination(std::shared_ptr<StreamSession> sess, int32_t userData, bool isUnchained) override;
    int32_t GetCoordinationState(std::shared_ptr<StreamSession> sess, int32_t userData,
                                 const std::string& deviceId) override;
    int32_t RegisterCoordinationListener(std::shared_ptr<StreamSession> sess) override;
    int32_t UnregisterCoordinationListener(std::shared_ptr<StreamSession> sess) override;
    void Dump(int32_t fd) override;
    ~Coordination() override = default;
};

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
