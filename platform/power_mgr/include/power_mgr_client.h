// Recording fake of the power-manager client. It never reboots or powers
// off anything: the calls are journalled and answer scripted results.
#ifndef MIVO_PLATFORM_POWER_MGR_CLIENT_H
#define MIVO_PLATFORM_POWER_MGR_CLIENT_H

#include <cstdint>
#include <string>

#include "singleton.h"

namespace MIVO {
namespace PowerMgr {

class PowerMgrClient : public DelayedRefSingleton<PowerMgrClient> {
public:
    int32_t RebootDevice(const std::string& reason);
    int32_t ShutDownDevice(const std::string& reason);

private:
    friend class DelayedRefSingleton<PowerMgrClient>;
    PowerMgrClient();  // journals "PowerMgrClient created"
};

}  // namespace PowerMgr
}  // namespace MIVO

#endif
