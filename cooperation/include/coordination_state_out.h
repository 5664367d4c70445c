// STATE_OUT: this device's input drives a remote device. Activation is
// refused; a deactivation stops the forwarding; a new keyboard joins it.
#ifndef MIVO_COOPERATION_COORDINATION_STATE_OUT_H
#define MIVO_COOPERATION_COORDINATION_STATE_OUT_H

#include <mutex>

#include "i_coordination_state.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

class CoordinationStateOut : public ICoordinationState {
public:
    explicit CoordinationStateOut(const std::string& startDeviceDhid);
    ~CoordinationStateOut() override = default;

    int32_t DeactivateCoordination(const std::string& remoteNetworkId, bool isUnchained,
                                   const std::pair<std::string, std::string>& preparedNetworkId) override;
    void SetStartDeviceDhid(const std::string& dhid) override;
    void OnKeyboardOnline(const std::string& dhid, const std::pair<std::string, std::string>& networkIds) override;

    void ProcessStop(const std::string& remoteNetworkId);
    void OnStopRemoteInput(bool isSuccess, const std::string& remoteNetworkId);

private:
    std::string StartDeviceDhid();

    std::mutex mutex_;
    std::string startDeviceDhid_;
};

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
