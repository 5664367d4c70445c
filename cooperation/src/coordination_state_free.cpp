#include "coordination_state_free.h"

#include "coordination_mestrel_adapter.h"
#include "coordination_sm.h"
#include "coordination_util.h"
#include "devicestatus_define.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, COOPERATION_LOG_DOMAIN, "CoordinationStateFree"};
constexpr size_t SHORT_ID_LENGTH = 6;

}  // namespace

int32_t CoordinationStateFree::ActivateCoordination(const std::string& remoteNetworkId, int32_t startDeviceId)
{
    CALL_INFO_TRACE;
    if (remoteNetworkId.empty()) {
        FI_LOGE("The remoteNetworkId is empty");
        return PARAM_INVALID;
    }
    std::string localNetworkId = COORDINATION::GetLocalNetworkId();
    if (localNetworkId.empty() || remoteNetworkId == localNetworkId) {
        FI_LOGE("Input Parameters error");
        return PARAM_INVALID;
    }
    int32_t ret =
        CoordinationMestrelAdapter::GetInstance()->StartRemoteCoordination(localNetworkId, remoteNetworkId, true);
    if (ret != 0) {
        FI_LOGE("Start input device coordination failed");
        return COOPERATION_FAIL;
    }
    CHKPR(eventHandler_, -1);
    eventHandler_->ProxyPostTask([this, remoteNetworkId, startDeviceId] { ProcessStart(remoteNetworkId, startDeviceId); },
                                 "process_start_task", 0);
    return 0;
}

int32_t CoordinationStateFree::ProcessStart(const std::string& remoteNetworkId, int32_t startDeviceId)
{
    CALL_DEBUG_ENTER;
    return PrepareAndStart(remoteNetworkId, startDeviceId);
}

int32_t CoordinationStateFree::DeactivateCoordination(const std::string& remoteNetworkId, bool isUnchained,
                                                      const std::pair<std::string, std::string>& preparedNetworkId)
{
    CALL_INFO_TRACE;
    if (!isUnchained) {
        FI_LOGI("No stop operation is required");
        return -1;
    }
    auto link = CoordinationMestrelAdapter::GetInstance();
    int32_t ret = link->OpenInputMestrel(remoteNetworkId);
    if (ret != 0) {
        FI_LOGE("Failed to open p2p channel");
        return ret;
    }
    ret = link->StopRemoteCoordination(remoteNetworkId, true);
    if (ret != 0) {
        FI_LOGE("Stop coordination failed");
        return ret;
    }
    if (!preparedNetworkId.first.empty() && !preparedNetworkId.second.empty()) {
        FI_LOGI("preparedNetworkId is not empty, first:%{public}s, second:%{public}s, networkId:%{public}s",
                preparedNetworkId.first.substr(0, SHORT_ID_LENGTH).c_str(),
                preparedNetworkId.second.substr(0, SHORT_ID_LENGTH).c_str(),
                remoteNetworkId.substr(0, SHORT_ID_LENGTH).c_str());
        if (remoteNetworkId == preparedNetworkId.first || remoteNetworkId == preparedNetworkId.second) {
            if (CooSM->UnchainCoordination(preparedNetworkId.first, preparedNetworkId.second)) {
                CooSM->NotifyChainRemoved();
                std::string localNetworkId = COORDINATION::GetLocalNetworkId();
                FI_LOGD("localNetworkId:%{public}s", localNetworkId.substr(0, SHORT_ID_LENGTH).c_str());
                link->NotifyUnchainedResult(localNetworkId, remoteNetworkId, true);
            } else {
                FI_LOGE("Failed to unchain coordination");
            }
            CooSM->SetUnchainStatus(false);
        }
    }
    ret = link->StopRemoteCoordinationResult(remoteNetworkId, false);
    if (ret != 0) {
        FI_LOGE("Failed to stop the process");
    }
    return ret;
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
