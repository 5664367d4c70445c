// STATE_IN: this device is driven by the input of another device, the
// origin. An activation sends that input back (come-back) or on to a third
// device (relay); a deactivation stops the forwarding from the origin.
#ifndef MIVO_COOPERATION_COORDINATION_STATE_IN_H
#define MIVO_COOPERATION_COORDINATION_STATE_IN_H

#include <mutex>
#include <vector>

#include "i_coordination_state.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

class CoordinationStateIn : public ICoordinationState {
public:
    explicit CoordinationStateIn(const std::string& startDeviceDhid);
    ~CoordinationStateIn() override = default;

    int32_t ActivateCoordination(const std::string& remoteNetworkId, int32_t startDeviceId) override;
    int32_t DeactivateCoordination(const std::string& remoteNetworkId, bool isUnchained,
                                   const std::pair<std::string, std::string>& preparedNetworkId) override;
    void SetStartDeviceDhid(const std::string& dhid) override;
    void OnStartRemoteInput(bool isSuccess, const std::string& remoteNetworkId, int32_t startDeviceId) override;

    int32_t ProcessStart(const std::string& remoteNetworkId, int32_t startDeviceId);
    void ComeBack(const std::string& remoteNetworkId, int32_t startDeviceId);
    int32_t RelayComeBack(const std::string& remoteNetworkId, int32_t startDeviceId);
    // The relay's second half: stops forwarding the origin's devices here.
    void StopRemoteInput(const std::string& originNetworkId, const std::string& remoteNetworkId,
                         const std::vector<std::string>& inputDeviceDhids, int32_t startDeviceId);
    void OnStopRemoteInput(bool isSuccess, const std::string& remoteNetworkId, int32_t startDeviceId);
    int32_t ProcessStop();

private:
    std::string StartDeviceDhid();

    std::mutex mutex_;
    std::string startDeviceDhid_;
};

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
