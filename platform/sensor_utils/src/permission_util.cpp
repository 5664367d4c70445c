#include "permission_util.h"

#include <unordered_map>

#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "PermissionUtil"};
using namespace Security::AccessToken;
}  // namespace

const std::string ACCELEROMETER_PERMISSION = "mivo.permission.ACCELEROMETER";
const std::string GYROSCOPE_PERMISSION = "mivo.permission.GYROSCOPE";
const std::string ACTIVITY_MOTION_PERMISSION = "mivo.permission.ACTIVITY_MOTION";
const std::string READ_HEALTH_DATA_PERMISSION = "mivo.permission.READ_HEALTH_DATA";
const std::string MANAGE_SENSOR_PERMISSION = "mivo.permission.MANAGE_SENSOR";

const std::string& PermissionUtil::SensorPermission(int32_t sensorTypeId)
{
    static const std::string none;
    switch (sensorTypeId) {
        case 1:
            return ACCELEROMETER_PERMISSION;
        case 2:
            return GYROSCOPE_PERMISSION;
        case 265:
        case 266:
            return ACTIVITY_MOTION_PERMISSION;
        case 278:
            return READ_HEALTH_DATA_PERMISSION;
        default:
            return none;
    }
}

int32_t PermissionUtil::CheckSensorPermission(AccessTokenID callerToken, int32_t sensorTypeId)
{
    const std::string& permission = SensorPermission(sensorTypeId);
    if (permission.empty()) {
        return PERMISSION_GRANTED;
    }
    int result = AccessTokenKit::VerifyAccessToken(callerToken, permission);
    if (result != PERMISSION_GRANTED) {
        SEN_LOGE("Token %{public}u lacks %{public}s", callerToken, permission.c_str());
    }
    return result;
}

bool PermissionUtil::IsNativeToken(AccessTokenID callerToken)
{
    return AccessTokenKit::GetTokenTypeFlag(callerToken) == TOKEN_NATIVE;
}

int32_t PermissionUtil::CheckManageSensorPermission(AccessTokenID callerToken)
{
    return AccessTokenKit::VerifyAccessToken(callerToken, MANAGE_SENSOR_PERMISSION);
}

}  // namespace Sensors
}  // namespace MIVO
