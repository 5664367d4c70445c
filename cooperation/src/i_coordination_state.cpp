#include "i_coordination_state.h"

#include "coordination_device_manager.h"
#include "coordination_sm.h"
#include "devicestatus_define.h"
#include "distributed_input_adapter.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, COOPERATION_LOG_DOMAIN, "ICoordinationState"};

const char* Text(bool value)
{
    return value ? "true" : "false";
}

}  // namespace

ICoordinationState::ICoordinationState()
{
    runner_ = MIVO::Ravelkit::EventRunner::Create("coordination_state");
    if (runner_ == nullptr) {
        FI_LOGW("CHKPL(%{public}s) is null, do nothing", "runner_");
    }
    eventHandler_ = std::make_shared<CoordinationEventHandler>(runner_);
}

int32_t ICoordinationState::ActivateCoordination(const std::string& remoteNetworkId, int32_t startDeviceId)
{
    static_cast<void>(remoteNetworkId);
    static_cast<void>(startDeviceId);
    return COOPERATION_FAIL;
}

int32_t ICoordinationState::DeactivateCoordination(const std::string& remoteNetworkId, bool isUnchained,
                                                   const std::pair<std::string, std::string>& preparedNetworkId)
{
    static_cast<void>(remoteNetworkId);
    static_cast<void>(isUnchained);
    static_cast<void>(preparedNetworkId);
    return COOPERATION_FAIL;
}

void ICoordinationState::SetStartDeviceDhid(const std::string& dhid)
{
    static_cast<void>(dhid);
}

void ICoordinationState::OnKeyboardOnline(const std::string& dhid,
                                          const std::pair<std::string, std::string>& networkIds)
{
    static_cast<void>(dhid);
    static_cast<void>(networkIds);
}

int32_t ICoordinationState::PrepareAndStart(const std::string& remoteNetworkId, int32_t startDeviceId)
{
    CALL_INFO_TRACE;
    std::string originNetworkId = CooDevMgr->GetOriginNetworkId(startDeviceId);
    int32_t ret = 0;
    if (NeedPrepare(remoteNetworkId, originNetworkId)) {
        CooSM->UpdatePreparedDevices(remoteNetworkId, originNetworkId);
        ret = DInputAdapter->PrepareRemoteInput(remoteNetworkId, originNetworkId,
                                                [this, remoteNetworkId, startDeviceId](bool isSuccess) {
                                                    OnPrepareDistributedInput(isSuccess, remoteNetworkId,
                                                                              startDeviceId);
                                                });
        if (ret != 0) {
            FI_LOGE("Failed to prepare remote input");
            CooSM->OnStartFinish(false, remoteNetworkId, startDeviceId);
            CooSM->UpdatePreparedDevices("", "");
        }
    } else {
        // StartRemoteInput reports its own failures.
        ret = StartRemoteInput(startDeviceId);
        if (ret != 0) {
            FI_LOGE("Failed to start remoteNetworkId input");
        }
    }
    return ret;
}

bool ICoordinationState::NeedPrepare(const std::string& remoteNetworkId, const std::string& originNetworkId)
{
    CALL_DEBUG_ENTER;
    std::pair<std::string, std::string> prepared = CooSM->GetPreparedDevices();
    bool needPrepare = !(remoteNetworkId == prepared.first && originNetworkId == prepared.second);
    FI_LOGI("Need prepare?:%{public}s", Text(needPrepare));
    return needPrepare;
}

int32_t ICoordinationState::StartRemoteInput(int32_t startDeviceId)
{
    CALL_DEBUG_ENTER;
    std::pair<std::string, std::string> prepared = CooSM->GetPreparedDevices();
    std::vector<std::string> dhids = CooDevMgr->GetCoordinationDhids(startDeviceId);
    if (dhids.empty()) {
        CooSM->OnStartFinish(false, prepared.first, startDeviceId);
        return COOPERATION_FAIL;
    }
    std::string remoteNetworkId = prepared.first;
    int32_t ret = DInputAdapter->StartRemoteInput(prepared.first, prepared.second, dhids,
                                                  [this, remoteNetworkId, startDeviceId](bool isSuccess) {
                                                      OnStartRemoteInput(isSuccess, remoteNetworkId, startDeviceId);
                                                  });
    if (ret != 0) {
        CooSM->OnStartFinish(false, prepared.first, startDeviceId);
        return COOPERATION_FAIL;
    }
    return 0;
}

void ICoordinationState::OnPrepareDistributedInput(bool isSuccess, const std::string& remoteNetworkId,
                                                   int32_t startDeviceId)
{
    FI_LOGI("The isSuccess state:%{public}s", Text(isSuccess));
    if (!isSuccess) {
        CooSM->UpdatePreparedDevices("", "");
        CooSM->OnStartFinish(false, remoteNetworkId, startDeviceId);
        return;
    }
    CHKPV(eventHandler_);
    eventHandler_->ProxyPostTask([this, startDeviceId] { StartRemoteInput(startDeviceId); }, "start_dinput_task", 0);
}

void ICoordinationState::OnStartRemoteInput(bool isSuccess, const std::string& remoteNetworkId,
                                            int32_t startDeviceId)
{
    CALL_DEBUG_ENTER;
    CHKPV(eventHandler_);
    auto sm = CooSM;
    eventHandler_->ProxyPostTask(
        [sm, isSuccess, remoteNetworkId, startDeviceId] { sm->OnStartFinish(isSuccess, remoteNetworkId, startDeviceId); },
        "start_finish_task", 0);
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
