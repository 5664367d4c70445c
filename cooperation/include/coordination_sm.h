// The cooperation state machine: whether this device's keyboard and mouse
// drive a peer (STATE_OUT), a peer's drive this device (STATE_IN) or
// neither, and every change between these. One instance per process.
#ifndef MIVO_COOPERATION_COORDINATION_SM_H
#define MIVO_COOPERATION_COORDINATION_SM_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "coordination_event_handler.h"
#include "coordination_message.h"
#include "device_manager.h"
#include "event_handler.h"
#include "i_coordination_state.h"
#include "input_manager.h"
#include "pointer_event.h"
#include "singleton.h"
#include "stream_session.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

enum class CooStateChangeType : int32_t {
    STATE_FREE_TO_IN = 0,
    STATE_FREE_TO_OUT = 1,
    STATE_IN_TO_FREE = 2,
    STATE_OUT_TO_FREE = 3,
};

class CoordinationSM {
public:
    static constexpr int32_t ERROR_NULL_POINTER = 60948483;
    static constexpr int32_t COOPERATION_FAIL = 20900001;
    static constexpr int32_t DRAG_NOT_ALLOWED = 40101;
    static constexpr int32_t PARAM_INVALID = 401;

    class DeviceInitCallBack : public DistributedHardware::DmInitCallback {
    public:
        ~DeviceInitCallBack() override = default;
        void OnRemoteDied() override;
    };

    class DmDeviceStateCallback : public DistributedHardware::DeviceStateCallback {
    public:
        ~DmDeviceStateCallback() override = default;
        void OnDeviceOnline(const DistributedHardware::DmDeviceInfo& deviceInfo) override;
        void OnDeviceOffline(const DistributedHardware::DmDeviceInfo& deviceInfo) override;
        void OnDeviceChanged(const DistributedHardware::DmDeviceInfo& deviceInfo) override;
        void OnDeviceReady(const DistributedHardware::DmDeviceInfo& deviceInfo) override;
    };

    class MonitorConsumer : public ZOD::IInputEventConsumer {
    public:
        explicit MonitorConsumer(std::function<void(std::shared_ptr<ZOD::PointerEvent>)> callback)
            : callback_(std::move(callback))
        {
        }
        ~MonitorConsumer() override = default;
        void OnInputEvent(std::shared_ptr<ZOD::KeyEvent> keyEvent) const override;
        void OnInputEvent(std::shared_ptr<ZOD::PointerEvent> pointerEvent) const override;

    private:
        std::function<void(std::shared_ptr<ZOD::PointerEvent>)> callback_;
    };

    class InterceptorConsumer : public ZOD::IInputEventConsumer {
    public:
        ~InterceptorConsumer() override = default;
        void OnInputEvent(std::shared_ptr<ZOD::KeyEvent> keyEvent) const override;
        void OnInputEvent(std::shared_ptr<ZOD::PointerEvent> pointerEvent) const override;
    };

    CoordinationSM() = default;
    ~CoordinationSM();
    CoordinationSM(const CoordinationSM&) = delete;
    CoordinationSM& operator=(const CoordinationSM&) = delete;

    // Set-up, once, after the host handed its context to the plug-in.
    void Init();
    bool InitDeviceManager();

    // Client requests (through Coordination).
    void PrepareCoordination();
    void UnprepareCoordination();
    int32_t ActivateCoordination(const std::string& remoteNetworkId, int32_t startDeviceId);
    int32_t DeactivateCoordination(bool isUnchained);
    int32_t GetCoordinationState(const std::string& networkId);
    void OnSessionLost(std::shared_ptr<StreamSession> session);
    void Dump(int32_t fd);

    // Peers of the device network and the peer link.
    void OnDeviceOnline(const std::string& networkId);
    void OnDeviceOffline(const std::string& networkId);
    void OnCoordinationChanged(const std::string& networkId, bool isOpen);
    void OnCloseCoordination(const std::string& networkId, bool isLocal);
    // The link to networkId (empty when unknown) went down; only posts the
    // reset, so the peer link may call it holding its own lock.
    void OnMestrelSessionClosed(const std::string& networkId);
    void OnReset(const std::string& networkId);

    // Local input devices (from the device manager).
    void OnKeyboardOnline(const std::string& dhid);
    void OnPointerOffline(const std::string& dhid, const std::vector<std::string>& inputDeviceDhids);
    void OnKeyboardOffline(const std::string& dhid);

    // Peer messages, called on the mestrel thread that received them.
    void StartRemoteCoordination(const std::string& remoteNetworkId, bool buttonIsPressed);
    void StartRemoteCoordinationResult(bool isSuccess, const std::string& startDeviceDhid, int32_t xPercent,
                                       int32_t yPercent);
    void StopRemoteCoordination(bool isUnchained);
    void StopRemoteCoordinationResult(bool isSuccess);
    void StartCoordinationOtherResult(const std::string& remoteNetworkId);
    void NotifyUnchainedResult(const std::string& remoteNetworkId, bool isSuccess);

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

    CoordinationState GetCurrentCoordinationState() const;
    std::string GetDeviceCoordinationState(CoordinationState value) const;
    // The last pointer event the input monitor saw; null before the first.
    std::shared_ptr<ZOD::PointerEvent> GetLastPointerEvent() const;

    // Input hooks.
    void UpdateLastPointerEventCallback(std::shared_ptr<ZOD::PointerEvent> pointerEvent);
    void OnMonitorInputEvent(std::shared_ptr<ZOD::PointerEvent> pointerEvent);
    void OnInterceptorInputEvent(std::shared_ptr<ZOD::PointerEvent> pointerEvent);
    void OnInterceptorInputEvent(std::shared_ptr<ZOD::KeyEvent> keyEvent);
    void OnPostMonitorInputEvent(std::shared_ptr<ZOD::PointerEvent> pointerEvent);
    void OnPostInterceptorPointerEvent(std::shared_ptr<ZOD::PointerEvent> pointerEvent);
    void OnPostInterceptorKeyEvent(std::shared_ptr<ZOD::KeyEvent> keyEvent);
    bool IsNeedFilterOut(const std::string& networkId, const std::shared_ptr<ZOD::KeyEvent>& keyEvent);
    void StartPointerEventFilter();
    bool UpdateMouseLocation();

    // Resets and the pointer; callers hold mutex_ where they need it.
    void Reset(const std::string& networkId);
    void Reset(bool adjustAbsolutionLocation = false);
    void SetPointerVisible();
    void SetAbsolutionLocation(double xPercent, double yPercent);
    void CloseP2PConnection(const std::string& networkId);
    void OpenP2PConnection(const std::string& networkId);
    void RemoveMonitor();
    void RemoveInterceptor();

    // Callbacks of the host's other modules; each registration replaces.
    void RegisterStateChange(CooStateChangeType type,
                             std::function<void(CoordinationState, CoordinationState)> callback);
    void RegisterRemoteNetworkId(std::function<void(std::string)> callback);
    void RegisterMouseLocation(std::function<void(int32_t, int32_t)> callback);
    void RegisterNotifyDragCancel(std::function<void(void)> callback);
    void RegisterNotifyDragAllowed(std::function<void(bool&)> callback);
    void StateChangedNotify(CoordinationState oldState, CoordinationState newState);
    void NotifyRemoteNetworkId(const std::string& remoteNetworkId);
    void NotifyMouseLocation(int32_t x, int32_t y);

private:
    void OnStartFinishSuccess(const std::string& remoteNetworkId, int32_t startDeviceId);
    void NotifyRemoteStartSuccess(const std::string& remoteNetworkId, const std::string& startDeviceDhid);
    void NotifyRemoteStartFail(const std::string& remoteNetworkId);
    void NotifyRemoteStopFinish(bool isSuccess, const std::string& remoteNetworkId);
    // Callers hold mutex_.
    void UpdateState(CoordinationState state);
    std::shared_ptr<ICoordinationState> GetCurrentState();
    void SetSinkNetworkId(const std::string& networkId);
    void RegisterSessionCallback();
    void ChangeNotify(CooStateChangeType type, CoordinationState oldState, CoordinationState newState);
    int32_t DeactivateCoordinationLocked(bool isUnchained);
    // The stop after a failed interceptor, posted so it takes mutex_ anew.
    void PostStop();

    // What tasks and hook threads read without mutex_: memberMutex_ guards
    // it and is never held while calling out.
    void SetStartDeviceDhid(const std::string& dhid);
    std::string StartDeviceDhid() const;
    std::shared_ptr<CoordinationEventHandler> EventHandler() const;
    template <typename Callback>
    Callback Copy(const Callback& callback) const
    {
        std::lock_guard<std::mutex> lock(memberMutex_);
        return callback;
    }

    std::pair<std::string, std::string> preparedDevices_;
    std::string startDeviceDhid_;
    std::string remoteNetworkId_;
    std::string sinkNetworkId_;
    std::atomic<bool> isUnchained_{false};
    std::atomic<CoordinationState> currentState_{CoordinationState::STATE_FREE};
    std::shared_ptr<DeviceInitCallBack> initCallback_;
    std::shared_ptr<DmDeviceStateCallback> stateCallback_;
    std::vector<std::string> onlineDevice_;
    mutable std::mutex mutex_;
    std::atomic<bool> isStarting_{false};
    std::atomic<bool> isStopping_{false};
    int32_t physicalX_ = 0;
    int32_t physicalY_ = 0;
    std::shared_ptr<ZOD::PointerEvent> lastPointerEvent_;
    std::atomic<int32_t> displayX_{-1};
    std::atomic<int32_t> displayY_{-1};
    std::atomic<int32_t> interceptorId_{-1};
    std::atomic<int32_t> monitorId_{-1};
    std::atomic<int32_t> filterId_{-1};
    std::map<CooStateChangeType, std::function<void(CoordinationState, CoordinationState)>> stateChangedCallbacks_;
    std::function<void(std::string)> remoteNetworkIdCallback_;
    std::function<void(int32_t, int32_t)> mouseLocationCallback_;
    std::function<void(void)> notifyDragCancelCallback_;
    std::function<void(bool&)> dragAllowedCallback_;
    std::map<CoordinationState, std::shared_ptr<ICoordinationState>> coordinationStates_;
    std::shared_ptr<MIVO::Ravelkit::EventRunner> runner_;
    std::shared_ptr<CoordinationEventHandler> eventHandler_;
    mutable std::mutex memberMutex_;
};

#define CooSM ::MIVO::DelayedSingleton<::MIVO::Kovra::DeviceStatus::CoordinationSM>::GetInstance()

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
