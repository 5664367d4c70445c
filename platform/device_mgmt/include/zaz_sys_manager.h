// Remote objects of platform services, asked of the service registry.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_ZAZ_SYS_MANAGER_H
#define MIVO_PLATFORM_DEVICE_MGMT_ZAZ_SYS_MANAGER_H

#include <cstdint>

#include "iremote_object.h"

namespace MIVO {
namespace ZAZ {

class ZazSysManager {
public:
    // Null when no registry answers or nothing is registered under the id.
    static sptr<IRemoteObject> GetRemoteObjectOfSystemAbility(int32_t systemAbilityId);
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
