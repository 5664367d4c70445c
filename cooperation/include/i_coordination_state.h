// The base of the three cooperation state objects: an event runner of its
// own ("coordination_state"), the default answers, and the sequence that
// prepares distributed input for a device pair and starts forwarding the
// start device's group.
#ifndef MIVO_COOPERATION_I_COORDINATION_STATE_H
#define MIVO_COOPERATION_I_COORDINATION_STATE_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "coordination_event_handler.h"
#include "event_handler.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

class ICoordinationState {
public:
    static constexpr int32_t COOPERATION_FAIL = 20900001;
    static constexpr int32_t PARAM_INVALID = 401;

    ICoordinationState();
    virtual ~ICoordinationState() = default;
    ICoordinationState(const ICoordinationState&) = delete;
    ICoordinationState& operator=(const ICoordinationState&) = delete;

    virtual int32_t ActivateCoordination(const std::string& remoteNetworkId, int32_t startDeviceId);
    virtual int32_t DeactivateCoordination(const std::string& remoteNetworkId, bool isUnchained,
                                           const std::pair<std::string, std::string>& preparedNetworkId);
    virtual void SetStartDeviceDhid(const std::string& dhid);
    virtual void OnKeyboardOnline(const std::string& dhid, const std::pair<std::string, std::string>& networkIds);
    // The start request's completion: reports the result to the state
    // machine from this state's runner.
    virtual void OnStartRemoteInput(bool isSuccess, const std::string& remoteNetworkId, int32_t startDeviceId);

    // Prepares the pair (remote, origin of the start device) unless it is
    // the prepared one, then starts forwarding. Every failure is reported
    // to the state machine with remoteNetworkId, the device that was asked
    // to take the input.
    int32_t PrepareAndStart(const std::string& remoteNetworkId, int32_t startDeviceId);
    bool NeedPrepare(const std::string& remoteNetworkId, const std::string& originNetworkId);
    int32_t StartRemoteInput(int32_t startDeviceId);

protected:
    void OnPrepareDistributedInput(bool isSuccess, const std::string& remoteNetworkId, int32_t startDeviceId);

    std::shared_ptr<MIVO::Ravelkit::EventRunner> runner_;
    std::shared_ptr<CoordinationEventHandler> eventHandler_;
};

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
