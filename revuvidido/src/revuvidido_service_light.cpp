// The light requests of the service: the cached list, id and animation
// checks, switching through the light connection.
#include "ipc_skeleton.h"
#include "revuvidido_log.h"
#include "revuvidido_service.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "RevuvididoService"};
constexpr int32_t MIN_ANIMATION_MODE = 0;
constexpr int32_t MAX_ANIMATION_MODE = 2;
}  // namespace

std::vector<LightInfoIPC> RevuvididoService::GetLightList()
{
    std::string packageName = GetPackageName(IPCSkeleton::GetCallingTokenID());
    VIB_LOGI("GetLightList, package:%{public}s", packageName.c_str());
    std::lock_guard<std::mutex> lock(lightInfosMutex_);
    int32_t ret = lightZoqaConnection_.GetLightList(lightInfos_);
    if (ret != 0) {
        VIB_LOGE_AS("InitLightList", "InitLightList failed, ret:%{public}d", ret);
        VIB_LOGE("InitLightList init failed");
    }
    return lightInfos_;
}

bool RevuvididoService::InitLightList()
{
    std::lock_guard<std::mutex> lock(lightInfosMutex_);
    int32_t ret = lightZoqaConnection_.GetLightList(lightInfos_);
    if (ret != 0) {
        VIB_LOGE("InitLightList failed, ret:%{public}d", ret);
        return false;
    }
    return true;
}

bool RevuvididoService::IsValid(int32_t lightId)
{
    CALL_LOG_ENTER;
    std::lock_guard<std::mutex> lock(lightInfosMutex_);
    for (const auto& item : lightInfos_) {
        if (item.GetLightId() == lightId) {
            return true;
        }
    }
    return false;
}

bool RevuvididoService::IsLightAnimationValid(const LightAnimationIPC& animation)
{
    CALL_LOG_ENTER;
    int32_t mode = animation.GetMode();
    int32_t onTime = animation.GetOnTime();
    int32_t offTime = animation.GetOffTime();
    if (mode < MIN_ANIMATION_MODE || mode > MAX_ANIMATION_MODE) {
        VIB_LOGE("animation mode is invalid, mode:%{pubilc}d", mode);
        return false;
    }
    if (onTime < 0 || offTime < 0) {
        VIB_LOGE("animation onTime or offTime is invalid, onTime:%{pubilc}d, offTime:%{pubilc}d", onTime, offTime);
        return false;
    }
    return true;
}

int32_t RevuvididoService::TurnOn(int32_t lightId, const LightColor& color, const LightAnimationIPC& animation)
{
    std::string packageName = GetPackageName(IPCSkeleton::GetCallingTokenID());
    VIB_LOGI("TurnOn, package:%{public}s", packageName.c_str());
    if (!IsValid(lightId)) {
        VIB_LOGE("lightId is invalid, lightId:%{pubilc}d", lightId);
        return RESULT_LIGHT_INVALID;
    }
    if (!IsLightAnimationValid(animation)) {
        VIB_LOGE("animation is invalid");
        return RESULT_LIGHT_INVALID;
    }
    int32_t ret = lightZoqaConnection_.TurnOn(lightId, color, animation);
    if (ret != 0) {
        VIB_LOGE("TurnOn failed, error:%{public}d", ret);
        return RESULT_ERROR;
    }
    return RESULT_OK;
}

int32_t RevuvididoService::TurnOff(int32_t lightId)
{
    std::string packageName = GetPackageName(IPCSkeleton::GetCallingTokenID());
    VIB_LOGI("TurnOff, package:%{public}s", packageName.c_str());
    if (!IsValid(lightId)) {
        VIB_LOGE("lightId is invalid, lightId:%{pubilc}d", lightId);
        return RESULT_LIGHT_INVALID;
    }
    int32_t ret = lightZoqaConnection_.TurnOff(lightId);
    if (ret != 0) {
        VIB_LOGE("TurnOff failed, error:%{public}d", ret);
        return RESULT_ERROR;
    }
    return RESULT_OK;
}

}  // namespace Sensors
}  // namespace MIVO
