#include "coordination_dfx.h"

#include "devicestatus_define.h"
#include "vusysevent/vusysevent.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, COOPERATION_LOG_DOMAIN, "CoordinationVuSysEvent"};
constexpr const char* DOMAIN = "KOVRA";

}  // namespace

const std::map<CoorType, std::pair<std::string, std::string>> CoordinationDFX::serialStr_ = {
    {PREPARE_SUCCESS, {"PREPARE_SUCCESS", "Prepare coordination successfully"}},
    {PREPARE_FAILED, {"PREPARE_FAILED", "Prepare coordination failed"}},
    {UNPREPARE_SUCCESS, {"UNPREPARE_SUCCESS", "Unprepare coordination successfully"}},
    {UNPREPARE_FAILED, {"UNPREPARE_FAILED", "Unprepare coordination failed"}},
    {ACTIVATE_SUCCESS, {"ACTIVATE_SUCCESS", "Start remote coordination successfully"}},
    {ACTIVATE_FAILED, {"ACTIVATE_FAILED", "Start remote coordination failed"}},
    {ACTIVATE_RESULT, {"ACTIVATE_RESULT", "Start remote accordination result failed"}},
    {DEACTIVATE_SUCCESS, {"DEACTIVATE_SUCCESS", "Stop remote accordination successfully"}},
    {DEACTIVATE_FAILED, {"DEACTIVATE_FAILED", "Stop remote accordination failed"}},
    {DEACTIVATE_RESULT, {"DEACTIVATE_RESULT", "Stop remote accordination result failed"}},
    {OPEN_MESTREL_RESULT_ONE, {"OPEN_MESTREL_RESULT", "Can Not Open Mestrel As Init Failed"}},
    {OPEN_MESTREL_RESULT_TWO, {"OPEN_MESTREL_RESULT", "Can Not Open Mestrel As Open Session Failed"}},
    {OPEN_MESTREL_RESULT_THREE, {"OPEN_MESTREL_RESULT", "Can Not Open Mestrel As Waiting Time Out"}},
    {D_INPUT_START_REMOTE_INPUT, {"D_INPUT_START_REMOTE_INPUT", "D_input start remote input failed"}},
    {D_INPUT_STOP_REMOTE_INPUT_O, {"D_INPUT_STOP_REMOTE_INPUT_O", "D_input stop remote input failed"}},
    {D_INPUT_STOP_REMOTE_INPUT_T, {"D_INPUT_STOP_REMOTE_INPUT_T", "D_input stop remote input failed"}},
    {D_INPUT_PREPARE_REMOTE_INPUT_O, {"D_INPUT_PREPARE_REMOTE_INPUT_O", "D_input prepare remote input failed"}},
    {D_INPUT_PREPARE_REMOTE_INPUT_T, {"D_INPUT_PREPARE_REMOTE_INPUT_T", "D_input prepare remote input failed"}},
    {D_INPUT_UNPREPARE_REMOTE_INPUT_O, {"D_INPUT_UNPREPARE_REMOTE_INPUT_O", "D_input unprepare remote input failed"}},
    {D_INPUT_UNPREPARE_REMOTE_INPUT_T, {"D_INPUT_UNPREPARE_REMOTE_INPUT_T", "D_input unprepare remote input failed"}},
    {COOPERATE_DRAG_SUCCESS, {"COOPERATE_DRAG_SUCCESS", "On coordination and the state change successfully"}},
    {COOPERATE_DRAG_FAILED, {"COOPERATE_DRAG_FAILED", "The current coordination state is out"}},
    {COOPERATE_DRAG_RESULT_SUCCESS, {"COOPERATE_DRAG_RESULT_SUCCESS", "Coordination drag result successfully"}},
    {COOPERATE_DRAG_RESULT_FAILED, {"COOPERATE_DRAG_RESULT_FAILED", "Coordination drag result failed"}},
};

const std::map<CoordinationState, std::string> CoordinationDFX::coordinationState_ = {
    {CoordinationState::STATE_FREE, "STATE_FREE"},
    {CoordinationState::STATE_IN, "STATE_IN"},
    {CoordinationState::STATE_OUT, "STATE_OUT"},
};

template <typename... Pairs>
int32_t CoordinationDFX::Write(CoorType type, const Pairs&... pairs)
{
    auto row = serialStr_.find(type);
    if (row == serialStr_.end()) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s, serialStr_ can't find the coordination vusysevent type",
                                "WriteInputFunc");
        return -1;
    }
    auto eventType = (static_cast<int32_t>(type) % 2 == 0) ? VuviewDFX::VuSysEvent::BEHAVIOR
                                                            : VuviewDFX::VuSysEvent::FAULT;
    int32_t ret = VuviewDFX::VuSysEvent::Write(DOMAIN, row->second.first, eventType, pairs..., "MSG",
                                               row->second.second);
    if (ret != 0) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s, VuviewDFX write failed, ret:%{public}d", "WriteInputFunc", ret);
    }
    return ret;
}

int32_t CoordinationDFX::WriteInputFunc(CoorType type, const std::string& name1, int32_t value1,
                                        const std::string& name2, bool value2)
{
    return Write(type, name1, value1, name2, value2);
}

int32_t CoordinationDFX::WriteInputFunc(CoorType type, const std::string& name, bool value)
{
    return Write(type, name, value);
}

int32_t CoordinationDFX::WriteInputFunc(CoorType type, const std::string& name1, const std::string& value1,
                                        const std::string& name2, const std::string& value2)
{
    return Write(type, name1, value1, name2, value2);
}

int32_t CoordinationDFX::WriteInputFunc(CoorType type, const std::string& name1, const std::string& value1,
                                        const std::string& name2, bool value2)
{
    return Write(type, name1, value1, name2, value2);
}

int32_t CoordinationDFX::WriteInputFunc(CoorType type, const std::string& name1, const std::string& value1,
                                        const std::string& name2, int32_t value2)
{
    return Write(type, name1, value1, name2, value2);
}

int32_t CoordinationDFX::WriteInputFunc(CoorType type, const std::string& name, const std::string& value)
{
    return Write(type, name, value);
}

int32_t CoordinationDFX::WritePrepare(int32_t monitorId, int32_t type)
{
    bool success = type == BEHAVIOR;
    return WriteInputFunc(success ? PREPARE_SUCCESS : PREPARE_FAILED, "Monitor_Id", monitorId, "IsOpen", success);
}

int32_t CoordinationDFX::WriteUnprepare(int32_t type)
{
    bool success = type == BEHAVIOR;
    return WriteInputFunc(success ? UNPREPARE_SUCCESS : UNPREPARE_FAILED, "IsClose", success);
}

int32_t CoordinationDFX::WriteActivate(const std::string& localNetworkId, const std::string& remoteNetworkId,
                                       SessionMap, int32_t type)
{
    return WriteInputFunc(type == BEHAVIOR ? ACTIVATE_SUCCESS : ACTIVATE_FAILED, "localNetworkId",
                          ShortId(localNetworkId), "remoteNetworkId", ShortId(remoteNetworkId));
}

int32_t CoordinationDFX::WriteActivateResult(const std::string& remoteNetworkId, bool isSuccess)
{
    return WriteInputFunc(ACTIVATE_RESULT, "remoteNetworkId", ShortId(remoteNetworkId), "IsSuccess", isSuccess);
}

int32_t CoordinationDFX::WriteDeactivate(const std::string& remoteNetworkId, SessionMap sessionDevMap, int32_t type)
{
    auto session = sessionDevMap.find(remoteNetworkId);
    if (session == sessionDevMap.end()) {
        FI_LOGE("sessionDevMap_ can't find the remoteNetworkId");
        return -1;
    }
    return WriteInputFunc(type == BEHAVIOR ? DEACTIVATE_SUCCESS : DEACTIVATE_FAILED, "remoteNetworkId",
                          ShortId(remoteNetworkId), "sessionId", session->second);
}

int32_t CoordinationDFX::WriteDeactivateResult(const std::string& remoteNetworkId, SessionMap sessionDevMap)
{
    auto session = sessionDevMap.find(remoteNetworkId);
    if (session == sessionDevMap.end()) {
        FI_LOGE("sessionDevMap_ can't find the remoteNetworkId");
        return -1;
    }
    return WriteInputFunc(DEACTIVATE_RESULT, "remoteNetworkId", ShortId(remoteNetworkId), "sessionId",
                          session->second);
}

int32_t CoordinationDFX::WriteOpenMestrelResult(const std::string& remoteNetworkId, int32_t value, int32_t kind)
{
    if (kind == 0) {
        return WriteInputFunc(OPEN_MESTREL_RESULT_ONE, "remoteNetworkId", ShortId(remoteNetworkId), "Initsign", value);
    }
    if (kind == 1) {
        return WriteInputFunc(OPEN_MESTREL_RESULT_TWO, "remoteNetworkId", ShortId(remoteNetworkId), "sessionId", value);
    }
    return WriteInputFunc(OPEN_MESTREL_RESULT_THREE, "remoteNetworkId", ShortId(remoteNetworkId), "status", value);
}

int32_t CoordinationDFX::WriteCooperateDrag(const std::string&, CoordinationState previousState,
                                            CoordinationState updateState)
{
    auto previous = coordinationState_.find(previousState);
    if (previous == coordinationState_.end()) {
        FI_LOGE("coordinationState_ can't find the previous coordination state");
        return -1;
    }
    auto updated = coordinationState_.find(updateState);
    if (updated == coordinationState_.end()) {
        FI_LOGE("coordinationState_ can't find the updated coordination state");
        return -1;
    }
    return WriteInputFunc(COOPERATE_DRAG_SUCCESS, "PreviousState", previous->second, "UpdateState", updated->second);
}

int32_t CoordinationDFX::WriteCooperateDrag(const std::string&, CoordinationState currentState)
{
    if (currentState != CoordinationState::STATE_OUT) {
        return -1;
    }
    auto current = coordinationState_.find(currentState);
    if (current == coordinationState_.end()) {
        FI_LOGE("coordinationState_ can't find the current coordination state");
        return -1;
    }
    return WriteInputFunc(COOPERATE_DRAG_FAILED, "CurrentState", current->second);
}

int32_t CoordinationDFX::WriteCooperateDragResult(const std::string& remoteNetworkId,
                                                  CoordinationState currentState, int32_t type)
{
    auto current = coordinationState_.find(currentState);
    if (current == coordinationState_.end()) {
        FI_LOGE("coordinationState_ can't find the current coordination state");
        return -1;
    }
    return WriteInputFunc(type == BEHAVIOR ? COOPERATE_DRAG_RESULT_SUCCESS : COOPERATE_DRAG_RESULT_FAILED,
                          "remotedeviceId", ShortId(remoteNetworkId), "CurCoordinationState", current->second);
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
