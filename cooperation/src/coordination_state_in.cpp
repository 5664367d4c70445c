#include "coordination_state_in.h"

#include "coordination_device_manager.h"
#include "coordination_event_manager.h"
#include "coordination_mestrel_adapter.h"
#include "coordination_sm.h"
#include "coordination_util.h"
#include "devicestatus_define.h"
#include "distributed_input_adapter.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, COOPERATION_LOG_DOMAIN, "CoordinationStateIn"};
constexpr size_t SHORT_ID_LENGTH = 6;

}  // namespace

CoordinationStateIn::CoordinationStateIn(const std::string& startDeviceDhid) : startDeviceDhid_(startDeviceDhid) {}

void CoordinationStateIn::SetStartDeviceDhid(const std::string& dhid)
{
    std::lock_guard<std::mutex> guard(mutex_);
    startDeviceDhid_ = dhid;
}

std::string CoordinationStateIn::StartDeviceDhid()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return startDeviceDhid_;
}

int32_t CoordinationStateIn::ActivateCoordination(const std::string& remoteNetworkId, int32_t startDeviceId)
{
    CALL_INFO_TRACE;
    if (remoteNetworkId.empty()) {
        FI_LOGE("remoteNetworkId is empty");
        return PARAM_INVALID;
    }
    std::string localNetworkId = COORDINATION::GetLocalNetworkId();
    if (localNetworkId.empty() || remoteNetworkId == localNetworkId) {
        FI_LOGE("Input Parameters error");
        return PARAM_INVALID;
    }
    int32_t ret =
        CoordinationMestrelAdapter::GetInstance()->StartRemoteCoordination(localNetworkId, remoteNetworkId, false);
    if (ret != 0) {
        FI_LOGE("Start coordination failed");
        return COOPERATION_FAIL;
    }
    CHKPR(eventHandler_, -1);
    eventHandler_->ProxyPostTask([this, remoteNetworkId, startDeviceId] { ProcessStart(remoteNetworkId, startDeviceId); },
                                 "process_start_task", 0);
    return 0;
}

int32_t CoordinationStateIn::ProcessStart(const std::string& remoteNetworkId, int32_t startDeviceId)
{
    CALL_INFO_TRACE;
    IContext* context = CooEvent->GetIContext();
    CHKPR(context, -1);
    std::string originNetworkId = CooDevMgr->GetOriginNetworkId(startDeviceId);
    if (remoteNetworkId == originNetworkId) {
        ComeBack(remoteNetworkId, startDeviceId);
        return 0;
    }
    return RelayComeBack(remoteNetworkId, startDeviceId);
}

void CoordinationStateIn::ComeBack(const std::string& remoteNetworkId, int32_t startDeviceId)
{
    CALL_INFO_TRACE;
    std::vector<std::string> dhids = CooDevMgr->GetCoordinationDhids(startDeviceId);
    if (dhids.empty()) {
        CooSM->OnStartFinish(false, remoteNetworkId, startDeviceId);
    }
    int32_t ret = DInputAdapter->StopRemoteInput(remoteNetworkId, dhids,
                                                 [this, remoteNetworkId, startDeviceId](bool isSuccess) {
                                                     OnStopRemoteInput(isSuccess, remoteNetworkId, startDeviceId);
                                                 });
    if (ret != 0) {
        CooSM->OnStartFinish(false, remoteNetworkId, startDeviceId);
    }
}

int32_t CoordinationStateIn::RelayComeBack(const std::string& remoteNetworkId, int32_t startDeviceId)
{
    CALL_DEBUG_ENTER;
    return PrepareAndStart(remoteNetworkId, startDeviceId);
}

void CoordinationStateIn::OnStartRemoteInput(bool isSuccess, const std::string& remoteNetworkId,
                                             int32_t startDeviceId)
{
    CALL_DEBUG_ENTER;
    if (!isSuccess) {
        ICoordinationState::OnStartRemoteInput(isSuccess, remoteNetworkId, startDeviceId);
        return;
    }
    std::string originNetworkId = CooDevMgr->GetOriginNetworkId(startDeviceId);
    std::vector<std::string> dhids = CooDevMgr->GetCoordinationDhids(startDeviceId);
    CHKPV(eventHandler_);
    eventHandler_->ProxyPostTask(
        [this, originNetworkId, remoteNetworkId, dhids, startDeviceId] {
            StopRemoteInput(originNetworkId, remoteNetworkId, dhids, startDeviceId);
        },
        "relay_stop_task", 0);
}

void CoordinationStateIn::StopRemoteInput(const std::string& originNetworkId, const std::string& remoteNetworkId,
                                          const std::vector<std::string>& inputDeviceDhids, int32_t startDeviceId)
{
    int32_t ret = DInputAdapter->StopRemoteInput(originNetworkId, inputDeviceDhids,
                                                 [this, remoteNetworkId, startDeviceId](bool isSuccess) {
                                                     OnStopRemoteInput(isSuccess, remoteNetworkId, startDeviceId);
                                                 });
    if (ret != 0) {
        // The third device got command 1: it is the one to hear of the failure.
        CooSM->OnStartFinish(false, remoteNetworkId, startDeviceId);
    }
}

void CoordinationStateIn::OnStopRemoteInput(bool isSuccess, const std::string& remoteNetworkId,
                                            int32_t startDeviceId)
{
    FI_LOGD("In, remoteNetworkId:%{public}s, startDeviceId:%{public}d",
            remoteNetworkId.substr(0, SHORT_ID_LENGTH).c_str(), startDeviceId);
    auto sm = CooSM;
    if (sm->IsStarting()) {
        FI_LOGD("Is starting in");
        CHKPV(eventHandler_);
        eventHandler_->ProxyPostTask(
            [sm, isSuccess, remoteNetworkId, startDeviceId] {
                sm->OnStartFinish(isSuccess, remoteNetworkId, startDeviceId);
            },
            "start_finish_task", 0);
    } else if (sm->IsStopping()) {
        FI_LOGD("Is stopping in");
        CHKPV(eventHandler_);
        eventHandler_->ProxyPostTask([sm, isSuccess, remoteNetworkId] { sm->OnStopFinish(isSuccess, remoteNetworkId); },
                                     "stop_finish_task", 0);
    }
}

int32_t CoordinationStateIn::DeactivateCoordination(const std::string& remoteNetworkId, bool isUnchained,
                                                    const std::pair<std::string, std::string>& preparedNetworkId)
{
    CALL_INFO_TRACE;
    static_cast<void>(preparedNetworkId);
    int32_t ret = CoordinationMestrelAdapter::GetInstance()->StopRemoteCoordination(remoteNetworkId, isUnchained);
    if (ret != 0) {
        FI_LOGE("Stop coordination failed");
        return ret;
    }
    CHKPR(eventHandler_, -1);
    eventHandler_->ProxyPostTask([this] { ProcessStop(); }, "process_stop_task", 0);
    return 0;
}

int32_t CoordinationStateIn::ProcessStop()
{
    CALL_DEBUG_ENTER;
    std::string dhid = StartDeviceDhid();
    std::vector<std::string> dhids = CooDevMgr->GetCoordinationDhids(dhid, true);
    std::string originNetworkId = CooDevMgr->GetOriginNetworkId(dhid);
    int32_t ret = DInputAdapter->StopRemoteInput(originNetworkId, dhids, [this, originNetworkId](bool isSuccess) {
        OnStopRemoteInput(isSuccess, originNetworkId, -1);
    });
    if (ret != 0) {
        FI_LOGE("Failed to stop remote input");
        CooSM->OnStopFinish(false, originNetworkId);
    }
    return 0;
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
