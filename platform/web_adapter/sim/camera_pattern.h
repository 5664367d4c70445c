// The camera simulator's test pattern: a luma ramp that moves with the
// frame number, grey chroma. Tests check frames against it.
#ifndef MIVO_PEXA_SIM_CAMERA_PATTERN_H
#define MIVO_PEXA_SIM_CAMERA_PATTERN_H

#include <cstdint>

namespace MIVO {
namespace Pexa {
namespace Sim {

inline uint8_t CameraPatternY(uint32_t x, uint32_t y, uint64_t sequence)
{
    return static_cast<uint8_t>(x + 2 * y + 3 * sequence);
}

constexpr uint8_t CAMERA_PATTERN_CHROMA = 128;

}  // namespace Sim
}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_SIM_CAMERA_PATTERN_H
