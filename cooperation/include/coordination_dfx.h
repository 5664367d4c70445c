// System-event reports of the cooperation plug-in (domain "KOVRA"): one
// writer per kind of report over WriteInputFunc, which takes the event's
// name and description from one table. Even values are behaviour events
// (type 4), odd ones fault events (type 1); "MSG" with the description
// comes last; network ids are cut to their first 6 characters.
#ifndef MIVO_COOPERATION_COORDINATION_DFX_H
#define MIVO_COOPERATION_COORDINATION_DFX_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "coordination_message.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

enum CoorType : int32_t {
    PREPARE_SUCCESS = 0,
    PREPARE_FAILED = 1,
    UNPREPARE_SUCCESS = 2,
    UNPREPARE_FAILED = 3,
    ACTIVATE_SUCCESS = 4,
    ACTIVATE_FAILED = 5,
    ACTIVATE_RESULT = 7,
    DEACTIVATE_SUCCESS = 8,
    DEACTIVATE_FAILED = 9,
    DEACTIVATE_RESULT = 11,
    OPEN_MESTREL_RESULT_ONE = 13,
    OPEN_MESTREL_RESULT_TWO = 15,
    OPEN_MESTREL_RESULT_THREE = 17,
    D_INPUT_START_REMOTE_INPUT = 19,
    D_INPUT_STOP_REMOTE_INPUT_O = 21,
    D_INPUT_STOP_REMOTE_INPUT_T = 23,
    D_INPUT_PREPARE_REMOTE_INPUT_O = 25,
    D_INPUT_PREPARE_REMOTE_INPUT_T = 27,
    D_INPUT_UNPREPARE_REMOTE_INPUT_O = 29,
    D_INPUT_UNPREPARE_REMOTE_INPUT_T = 31,
    COOPERATE_DRAG_SUCCESS = 32,
    COOPERATE_DRAG_FAILED = 33,
    COOPERATE_DRAG_RESULT_SUCCESS = 34,
    COOPERATE_DRAG_RESULT_FAILED = 35,
};

class CoordinationDFX {
public:
    // The peer link's map from remote network id to its session id.
    using SessionMap = std::map<std::string, int32_t>;
    // System-event types the writers test for: 4 stands for success.
    static constexpr int32_t BEHAVIOR = 4;
    static constexpr int32_t FAULT = 1;

    // Each returns 0 when written, -1 when a table look-up failed, else the
    // system-event library's code.
    static int32_t WritePrepare(int32_t monitorId, int32_t type);
    static int32_t WriteUnprepare(int32_t type);
    static int32_t WriteActivate(const std::string& localNetworkId, const std::string& remoteNetworkId,
                                 SessionMap sessionDevMap, int32_t type);
    static int32_t WriteActivateResult(const std::string& remoteNetworkId, bool isSuccess);
    static int32_t WriteDeactivate(const std::string& remoteNetworkId, SessionMap sessionDevMap, int32_t type);
    static int32_t WriteDeactivateResult(const std::string& remoteNetworkId, SessionMap sessionDevMap);
    // kind 0 writes "Initsign", 1 "sessionId", any other "status".
    static int32_t WriteOpenMestrelResult(const std::string& remoteNetworkId, int32_t value, int32_t kind);
    static int32_t WriteCooperateDrag(const std::string& remoteNetworkId, CoordinationState previousState,
                                      CoordinationState updateState);
    // Writes only for STATE_OUT.
    static int32_t WriteCooperateDrag(const std::string& remoteNetworkId, CoordinationState currentState);
    static int32_t WriteCooperateDragResult(const std::string& remoteNetworkId, CoordinationState currentState,
                                            int32_t type);

    static int32_t WriteInputFunc(CoorType type, const std::string& name1, int32_t value1, const std::string& name2,
                                  bool value2);
    static int32_t WriteInputFunc(CoorType type, const std::string& name, bool value);
    static int32_t WriteInputFunc(CoorType type, const std::string& name1, const std::string& value1,
                                  const std::string& name2, const std::string& value2);
    static int32_t WriteInputFunc(CoorType type, const std::string& name1, const std::string& value1,
                                  const std::string& name2, bool value2);
    static int32_t WriteInputFunc(CoorType type, const std::string& name1, const std::string& value1,
                                  const std::string& name2, int32_t value2);
    static int32_t WriteInputFunc(CoorType type, const std::string& name, const std::string& value);

    // The first 6 characters of a network id (all of a shorter one).
    static std::string ShortId(const std::string& networkId) { return networkId.substr(0, 6); }

private:
    template <typename... Pairs>
    static int32_t Write(CoorType type, const Pairs&... pairs);

    static const std::map<CoorType, std::pair<std::string, std::string>> serialStr_;
    static const std::map<CoordinationState, std::string> coordinationState_;
};

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
