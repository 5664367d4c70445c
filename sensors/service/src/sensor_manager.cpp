#include "sensor_manager.h"

#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "SensorManager"};
}  // namespace

void SensorManager::InitSensorMap(const std::unordered_map<int32_t, Sensor>& sensorMap,
                                  sptr<SensorDataProcesser> dataProcesser, sptr<ReportDataCallback> dataCallback)
{
    static_cast<void>(dataProcesser);
    static_cast<void>(dataCallback);
    SEN_LOGW("Not supported yet, sensors:%{public}zu", sensorMap.size());
}

std::string SensorManager::GetPackageName(uint32_t tokenId)
{
    SEN_LOGW("Not supported yet, tokenId:%{public}u", tokenId);
    return "";
}

}  // namespace Sensors
}  // namespace MIVO
