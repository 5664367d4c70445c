/*
 * Keeps a list of the light ids that are on, behind a fixed table of simulated lights. Turning on
 * or off first checks the id against the supported ids, then changes the list under the mutex;
 * listing reads only the fixed table and takes no lock.
 */
#include "compatible_light_connection.h"

#include <algorithm>
#include <cstring>

#include "revuvidido_log.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "CompatibleLightConnection"};
const std::vector<LightInfo> LIGHT_INFOS = {{"light_test", 1, 3, 1}};
// Checked by TurnOn and TurnOff, while GetLightList reads LIGHT_INFOS; an id added to one must be
// added to the other.
const std::vector<int32_t> SUPPORT_LIGHTS = {1};
constexpr int32_t FLASH_MODE_TIMED = 1;
constexpr int32_t FLASH_MODE_GRADIENT = 2;

bool IsSupported(int32_t lightId)
{
    return std::find(SUPPORT_LIGHTS.begin(), SUPPORT_LIGHTS.end(), lightId) != SUPPORT_LIGHTS.end();
}
}  // namespace

int32_t CompatibleLightConnection::ConnectZoqa()
{
    CALL_LOG_ENTER;
    return 0;
}

int32_t CompatibleLightConnection::GetLightList(std::vector<LightInfoIPC>& lightList) const
{
    CALL_LOG_ENTER;
    // Entries are appended; what lightList already holds stays.
    for (const auto& info : LIGHT_INFOS) {
        LightInfoIPC light;
        light.SetLightName(std::string(info.lightName, strnlen(info.lightName, sizeof(info.lightName))));
        light.SetLightId(info.lightId);
        light.SetLightNumber(info.lightNumber);
        light.SetLightType(info.lightType);
        lightList.push_back(light);
    }
    return 0;
}

int32_t CompatibleLightConnection::TurnOn(int32_t lightId, const LightColor& color,
                                          const LightAnimationIPC& animation)
{
    CALL_LOG_ENTER;
    static_cast<void>(color);
    if (!IsSupported(lightId)) {
        VIB_LOGE("Not support TurnOn lightId:%{public}d", lightId);
        return LIGHT_ON_ERR;
    }
    // Modes 1 and 2 need both times above zero: mode 1 with on time 500 and off time 0 is refused.
    // Other modes pass with whatever times they carry.
    if ((animation.GetMode() == FLASH_MODE_TIMED || animation.GetMode() == FLASH_MODE_GRADIENT) &&
        (animation.GetOnTime() <= 0 || animation.GetOffTime() <= 0)) {
        VIB_LOGE("animation parameter error");
        return LIGHT_OFF_ERR;
    }
    std::lock_guard<std::mutex> lock(turnOnLightsMutex_);
    // A light that is on succeeds again without a second entry, so the single erase in TurnOff is
    // enough.
    if (std::find(turnOnLights_.begin(), turnOnLights_.end(), lightId) != turnOnLights_.end()) {
        VIB_LOGI("lightId:%{public}d has been turnOn", lightId);
        return 0;
    }
    turnOnLights_.push_back(lightId);
    return 0;
}

int32_t CompatibleLightConnection::TurnOff(int32_t lightId)
{
    CALL_LOG_ENTER;
    if (!IsSupported(lightId)) {
        VIB_LOGE("Not support TurnOff lightId:%{public}d", lightId);
        return LIGHT_ON_ERR;
    }
    // Search and erase share one lock, so a concurrent TurnOn can't invalidate the iterator
    // between them.
    std::lock_guard<std::mutex> lock(turnOnLightsMutex_);
    auto it = std::find(turnOnLights_.begin(), turnOnLights_.end(), lightId);
    if (it == turnOnLights_.end()) {
        VIB_LOGE("lightId:%{public}d should not be turn off", lightId);
        return LIGHT_NOT_ON_ERR;
    }
    turnOnLights_.erase(it);
    return 0;
}

int32_t CompatibleLightConnection::DestroyZoqaConnection()
{
    CALL_LOG_ENTER;
    return 0;
}

}  // namespace Sensors
}  // namespace MIVO
