// The one connection every light request goes through: the light hardware
// interface (ZoqaLightConnection) or the simulated light
// (CompatibleLightConnection), picked by the selector LightZoqaConnection.
#ifndef MIVO_REVUVIDIDO_I_LIGHT_ZOQA_CONNECTION_H
#define MIVO_REVUVIDIDO_I_LIGHT_ZOQA_CONNECTION_H

#include <cstdint>
#include <vector>

#include "light_infos.h"

namespace MIVO {
namespace Sensors {

enum : int32_t {
    LIGHT_ZOQA_CONNECT_ERR = 0x4830000,
    LIGHT_ON_ERR = 0x4830001,
    LIGHT_OFF_ERR = 0x4830002,
    LIGHT_NOT_ON_ERR = 0x4830004,
    LIGHT_INTERFACE_MISSING = 22,
};

class ILightZoqaConnection {
public:
    ILightZoqaConnection() = default;
    virtual ~ILightZoqaConnection() = default;
    ILightZoqaConnection(const ILightZoqaConnection&) = delete;
    ILightZoqaConnection& operator=(const ILightZoqaConnection&) = delete;

    virtual int32_t ConnectZoqa() = 0;
    virtual int32_t GetLightList(std::vector<LightInfoIPC>& lightList) const = 0;
    virtual int32_t TurnOn(int32_t lightId, const LightColor& color, const LightAnimationIPC& animation) = 0;
    virtual int32_t TurnOff(int32_t lightId) = 0;
    virtual int32_t DestroyZoqaConnection() = 0;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
