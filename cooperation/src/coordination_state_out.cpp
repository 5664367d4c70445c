#include "coordination_state_out.h"

#include "coordination_device_manager.h"
#include "coordination_mestrel_adapter.h"
#include "coordination_sm.h"
#include "coordination_util.h"
#include "devicestatus_define.h"
#include "distributed_input_adapter.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, COOPERATION_LOG_DOMAIN, "CoordinationStateOut"};

}  // namespace

CoordinationStateOut::CoordinationStateOut(const std::string& startDeviceDhid) : startDeviceDhid_(startDeviceDhid)
{
}

void CoordinationStateOut::SetStartDeviceDhid(const std::string& dhid)
{
    std::lock_guard<std::mutex> guard(mutex_);
    startDeviceDhid_ = dhid;
}

std::string CoordinationStateOut::StartDeviceDhid()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return startDeviceDhid_;
}

int32_t CoordinationStateOut::DeactivateCoordination(const std::string& remoteNetworkId, bool isUnchained,
                                                     const std::pair<std::string, std::string>& preparedNetworkId)
{
    CALL_INFO_TRACE;
    std::string target = remoteNetworkId.empty() ? preparedNetworkId.first : remoteNetworkId;
    int32_t ret = CoordinationMestrelAdapter::GetInstance()->StopRemoteCoordination(target, isUnchained);
    if (ret != 0) {
        FI_LOGE("Stop coordination failed");
        return -1;
    }
    CHKPR(eventHandler_, -1);
    eventHandler_->ProxyPostTask([this, target] { ProcessStop(target); }, "process_stop_task", 0);
    return 0;
}

void CoordinationStateOut::ProcessStop(const std::string& remoteNetworkId)
{
    CALL_DEBUG_ENTER;
    std::string localNetworkId = COORDINATION::GetLocalNetworkId();
    std::vector<std::string> dhids = CooDevMgr->GetCoordinationDhids(StartDeviceDhid(), false);
    if (dhids.empty()) {
        CooSM->OnStopFinish(false, remoteNetworkId);
    }
    int32_t ret = DInputAdapter->StopRemoteInput(remoteNetworkId, localNetworkId, dhids,
                                                 [this, remoteNetworkId](bool isSuccess) {
                                                     OnStopRemoteInput(isSuccess, remoteNetworkId);
                                                 });
    if (ret != 0) {
        CooSM->OnStopFinish(false, remoteNetworkId);
    }
}

void CoordinationStateOut::OnStopRemoteInput(bool isSuccess, const std::string& remoteNetworkId)
{
    CALL_DEBUG_ENTER;
    CHKPV(eventHandler_);
    auto sm = CooSM;
    eventHandler_->ProxyPostTask([sm, isSuccess, remoteNetworkId] { sm->OnStopFinish(isSuccess, remoteNetworkId); },
                                 "stop_finish_task", 0);
}

void CoordinationStateOut::OnKeyboardOnline(const std::string& dhid,
                                            const std::pair<std::string, std::string>& networkIds)
{
    std::vector<std::string> inputDeviceDhids = {dhid};
    DInputAdapter->StartRemoteInput(networkIds.first, networkIds.second, inputDeviceDhids, [](bool isSuccess) {
        static_cast<void>(isSuccess);
    });
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
