// Values the cooperation plug-in shares with its host and clients.
#ifndef MIVO_COOPERATION_COORDINATION_MESSAGE_H
#define MIVO_COOPERATION_COORDINATION_MESSAGE_H

#include <cstdint>

namespace MIVO {
namespace Kovra {

// Cooperation messages as they travel to clients (int32).
enum class CoordinationMessage : int32_t {
    PREPARE = 0,
    UNPREPARE = 1,
    INFO_START = 2,
    INFO_SUCCESS = 3,
    INFO_FAIL = 4,
    DEACTIVATE_SUCCESS = 5,
    DEACTIVATE_FAIL = 6,
    SESSION_CLOSED = 7,
    COORDINATION_SUCCESS = 8,
};

// The screen-edge strip a pointer is in.
enum HotAreaType : int32_t { AREA_LEFT = 0, AREA_RIGHT = 1, AREA_TOP = 2, AREA_BOTTOM = 3, AREA_NONE = 4 };

namespace DeviceStatus {

enum class CoordinationState : int32_t { STATE_FREE = 0, STATE_IN = 1, STATE_OUT = 2 };

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
