/*
 * Passes the caller's token and the permission name to the access-token kit and returns its answer
 * unchanged, without logging.
 */
#include "vibrator_permission_util.h"

namespace MIVO {
namespace Sensors {

int32_t PermissionUtil::CheckVibratePermission(Security::AccessToken::AccessTokenID callerToken,
                                               const std::string& permissionName)
{
    return Security::AccessToken::AccessTokenKit::VerifyAccessToken(callerToken, permissionName);
}

}  // namespace Sensors
}  // namespace MIVO
