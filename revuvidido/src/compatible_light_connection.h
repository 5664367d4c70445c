// The simulated light: one light "light_test" (id 1, number 3, type 1) and
// the set of lights that are on.
#ifndef MIVO_REVUVIDIDO_COMPATIBLE_LIGHT_CONNECTION_H
#define MIVO_REVUVIDIDO_COMPATIBLE_LIGHT_CONNECTION_H

#include <mutex>

#include "i_light_zoqa_connection.h"

namespace MIVO {
namespace Sensors {

struct LightInfo {
    char lightName[32];
    int32_t lightId;
    int32_t lightNumber;
    int32_t lightType;
};

class CompatibleLightConnection : public ILightZoqaConnection {
public:
    CompatibleLightConnection() = default;
    ~CompatibleLightConnection() override = default;

    int32_t ConnectZoqa() override;
    int32_t GetLightList(std::vector<LightInfoIPC>& lightList) const override;
    int32_t TurnOn(int32_t lightId, const LightColor& color, const LightAnimationIPC& animation) override;
    int32_t TurnOff(int32_t lightId) override;
    int32_t DestroyZoqaConnection() override;

private:
    std::mutex turnOnLightsMutex_;
    std::vector<int32_t> turnOnLights_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
