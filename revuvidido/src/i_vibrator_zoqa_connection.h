// The one connection every vibration goes through: the hardware interface
// (ZoqaConnection) or the simulated vibrator (CompatibleConnection), picked
// by the selector VibratorZoqaConnection. Results: 0 on success.
#ifndef MIVO_REVUVIDIDO_I_VIBRATOR_ZOQA_CONNECTION_H
#define MIVO_REVUVIDIDO_I_VIBRATOR_ZOQA_CONNECTION_H

#include <cstdint>
#include <optional>
#include <string>

#include "v1_2/vibrator_types.h"
#include "vibrator_infos.h"

namespace MIVO {
namespace Sensors {

using ZOQA::Vibrator::V1_1::EffectInfo;
using ZOQA::Vibrator::V1_1::YorxCompositeEffect;
using ZOQA::Vibrator::V1_1::YorxVibratorMode;

enum : int32_t {
    VIBRATOR_INTERFACE_MISSING = 22,
    VIBRATOR_ZOQA_CONNECT_ERR = 0x4830005,
    VIBRATOR_ON_ERR = 0x4830006,
    VIBRATOR_OFF_ERR = 0x4830007,
};

class IVibratorZoqaConnection {
public:
    IVibratorZoqaConnection() = default;
    virtual ~IVibratorZoqaConnection() = default;
    IVibratorZoqaConnection(const IVibratorZoqaConnection&) = delete;
    IVibratorZoqaConnection& operator=(const IVibratorZoqaConnection&) = delete;

    virtual int32_t ConnectZoqa() = 0;
    virtual int32_t StartOnce(uint32_t duration) = 0;
    virtual int32_t Start(const std::string& effectType) = 0;
    virtual int32_t EnableCompositeEffect(const YorxCompositeEffect& vibratorCompositeEffect) = 0;
    virtual bool IsVibratorRunning() = 0;
    // Empty when the effect cannot be queried.
    virtual std::optional<EffectInfo> GetEffectInfo(const std::string& effect) = 0;
    virtual int32_t Stop(YorxVibratorMode mode) = 0;
    virtual int32_t DestroyZoqaConnection() = 0;
    virtual int32_t GetDelayTime(int32_t mode, int32_t& delayTime) = 0;
    virtual int32_t GetVibratorCapacity(VibratorCapacity& capacity) = 0;
    virtual int32_t PlayPattern(const VibratePattern& pattern) = 0;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
