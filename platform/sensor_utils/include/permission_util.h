// The sensor permissions: which permission a sensor type needs, and the
// token checks of the service's callers, over the access-token library.
#ifndef MIVO_SENSORS_PERMISSION_UTIL_H
#define MIVO_SENSORS_PERMISSION_UTIL_H

#include <cstdint>
#include <string>

#include "accesstoken_kit.h"
#include "singleton.h"

namespace MIVO {
namespace Sensors {

extern const std::string ACCELEROMETER_PERMISSION;
extern const std::string GYROSCOPE_PERMISSION;
extern const std::string ACTIVITY_MOTION_PERMISSION;
extern const std::string READ_HEALTH_DATA_PERMISSION;
extern const std::string MANAGE_SENSOR_PERMISSION;

class PermissionUtil : public Singleton<PermissionUtil> {
public:
    using AccessTokenID = Security::AccessToken::AccessTokenID;

    // The permission the sensor type needs, or "" for none.
    static const std::string& SensorPermission(int32_t sensorTypeId);
    // 0 when the token may use the sensor (also when it needs no
    // permission); otherwise the access-token library's refusal (non-zero).
    int32_t CheckSensorPermission(AccessTokenID callerToken, int32_t sensorTypeId);
    // True for a native process's token (type flag 1).
    bool IsNativeToken(AccessTokenID callerToken);
    // 0 when the token holds MANAGE_SENSOR_PERMISSION, else non-zero.
    int32_t CheckManageSensorPermission(AccessTokenID callerToken);
};

}  // namespace Sensors
}  // namespace MIVO

#endif
