// The permission check of the vibrator and light service's callers.
#ifndef MIVO_PLATFORM_VIBRATOR_PERMISSION_UTIL_H
#define MIVO_PLATFORM_VIBRATOR_PERMISSION_UTIL_H

#include <cstdint>
#include <string>

#include "accesstoken_kit.h"

namespace MIVO {
namespace Sensors {

class PermissionUtil {
public:
    // 0 when callerToken holds permissionName; otherwise the access-token
    // library's refusal (non-zero). The caller logs and reports it.
    static int32_t CheckVibratePermission(Security::AccessToken::AccessTokenID callerToken,
                                          const std::string& permissionName);
};

}  // namespace Sensors
}  // namespace MIVO

#endif
