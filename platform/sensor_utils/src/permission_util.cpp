/*
 * Maps a sensor type to the permission it requires and asks the access token kit whether a
 * caller's token holds it. CheckSensorPermission looks the name up through SensorPermission and
 * goes to the kit only when there is one, while the manage check uses a fixed name.
 */
#include "permission_util.h"

#include <unordered_map>


namespace MIVO {
namespace Sensors {
namespace {
using namespace Security::AccessToken;
}  // namespace

const std::string ACCELEROMETER_PERMISSION = "mivo.permission.ACCELEROMETER";
const std::string GYROSCOPE_PERMISSION = "mivo.permission.GYROSCOPE";
const std::string ACTIVITY_MOTION_PERMISSION = "mivo.permission.ACTIVITY_MOTION";
const std::string READ_HEALTH_DATA_PERMISSION = "mivo.permission.READ_HEALTH_DATA";
const std::string MANAGE_SENSOR_PERMISSION = "mivo.permission.MANAGE_SENSOR";

const std::string& PermissionUtil::SensorPermission(int32_t sensorTypeId)
{
    // Static because the function returns a reference; a plain local string would be destroyed
    // before the caller could read it.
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
    // A type outside the table, such as 14, is granted here without asking the kit.
    if (permission.empty()) {
        return PERMISSION_GRANTED;
    }
    // The caller logs and reports a refusal.
    return AccessTokenKit::VerifyAccessToken(callerToken, permission);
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
