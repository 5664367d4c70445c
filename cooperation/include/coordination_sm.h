// The cooperation state machine, as far as the input device manager and
// the peer link call it; the rest of the state machine completes the class.
#ifndef MIVO_COOPERATION_COORDINATION_SM_H
#define MIVO_COOPERATION_COORDINATION_SM_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pointer_event.h"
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

    // Peer messages, called on the mestrel thread that received them.
    void StartRemoteCoordination(const std::string& remoteNetworkId, bool buttonIsPressed);
    void StartRemoteCoordinationResult(bool isSuccess, const std::string& startDeviceDhid, int32_t xPercent,
                                       int32_t yPercent);
    void StopRemoteCoordination(bool isUnchained);
    void StopRemoteCoordinationResult(bool isSuccess);
    void StartCoordinationOtherResult(const std::string& remoteNetworkId);
    void NotifyUnchainedResult(const std::string& remoteNetworkId, bool isSuccess);
    // The link to networkId (empty when unknown) went down; only posts the
    // reset, so the peer link may call it holding its own lock.
    void OnMestrelSessionClosed(const std::string& networkId);
    // The last pointer event the input monitor saw; null before the first.
    std::shared_ptr<ZOD::PointerEvent> GetLastPointerEvent() const;

    // What the state objects read and report.
    // Ends the start in progress; networkId is the device to tell of a
    // failure. Only logged while no start is in progress.
    void OnStartFinish(bool isSuccess, const std::string& networkId, int32_t startDeviceId);
    void OnStopFinish(bool isSuccess, const std::string& networkId);
    // The (remote, origin) pair distributed input is prepared for.
    std::pair<std::string, std::string> GetPreparedDevices() const;
    void UpdatePreparedDevices(const std::string& remoteNetworkId, const std::string& originNetworkId);
    bool IsStarting() const;
    bool IsStopping() const;
    bool UnchainCoordination(const std::string& localNetworkId, const std::string& remoteNetworkId);
    void NotifyChainRemoved();
    void SetUnchainStatus(bool isUnchained);
};

#define CooSM ::MIVO::DelayedSingleton<::MIVO::Kovra::DeviceStatus::CoordinationSM>::GetInstance()

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
