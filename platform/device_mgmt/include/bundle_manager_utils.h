// The calling application's identity, asked of the bundle manager.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_BUNDLE_MANAGER_UTILS_H
#define MIVO_PLATFORM_DEVICE_MGMT_BUNDLE_MANAGER_UTILS_H

#include <string>

#include "zaz_errors.h"

namespace MIVO {
namespace ZAZ {

class BundleManagerUtils {
public:
    // The app id of the bundle that owns the calling uid: 0 and the id, or
    // ZAZ_ERR_SYSTEM (with a log line) when the bundle manager cannot be
    // reached, knows no bundle for the uid or names no app id.
    static ErrCode GetAppIdByCallingUid(std::string& appId);
};

}  // namespace ZAZ
}  // namespace MIVO

#endif  // MIVO_PLATFORM_DEVICE_MGMT_BUNDLE_MANAGER_UTILS_H
