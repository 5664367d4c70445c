// Conversions of the vibration arithmetic: products are formed in float,
// sums in 64 bits, and both are clamped before they become int32 again.
#ifndef MIVO_REVUVIDIDO_VIBRATION_MATH_H
#define MIVO_REVUVIDIDO_VIBRATION_MATH_H

#include <algorithm>
#include <cstdint>

namespace MIVO {
namespace Sensors {

// value truncated toward zero into [low, high]; NaN gives low.
inline int32_t TruncateToRange(float value, int32_t low, int32_t high)
{
    if (!(value > static_cast<float>(low))) {
        return low;
    }
    if (value >= static_cast<float>(high)) {
        return high;
    }
    return std::clamp(static_cast<int32_t>(value), low, high);
}

inline int32_t ClampToRange(int64_t value, int32_t low, int32_t high)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
}

}  // namespace Sensors
}  // namespace MIVO

#endif
