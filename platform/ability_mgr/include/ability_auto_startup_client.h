// Stand-in for the auto-startup client of the ability framework: a set of
// (bundle, ability) records kept in the hosting process.
//
// Recording fake (platform/call_journal): every call writes a journal line
// "ability_mgr <call> <bundle>/<ability> -> <result>". Script keys:
//   autostartup.missing 1         GetInstance answers null
//   autostartup.set_result N      every registration answers N
//   autostartup.cancel_result N   every cancellation answers N
//   autostartup.refuse B/A        registering or cancelling B/A answers 5
//   autostartup.query_result N    the query answers N
//   autostartup.records B/A,...   the starting records
// A refused call changes nothing.
#ifndef MIVO_PLATFORM_ABILITY_AUTO_STARTUP_CLIENT_H
#define MIVO_PLATFORM_ABILITY_AUTO_STARTUP_CLIENT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MIVO {
namespace AbilityRuntime {

struct AutoStartupInfo {
    std::string bundleName;
    std::string abilityName;
    std::string moduleName;
    std::string abilityTypeName;
};

}  // namespace AbilityRuntime

namespace TessRun {

class AbilityAutoStartupClient {
public:
    // Null when the client cannot be had.
    static std::shared_ptr<AbilityAutoStartupClient> GetInstance();

    // 0 when the record was registered (or cancelled).
    int32_t SetApplicationAutoStartupByZAZ(const AbilityRuntime::AutoStartupInfo& info, bool flag);
    int32_t CancelApplicationAutoStartupByZAZ(const AbilityRuntime::AutoStartupInfo& info, bool flag);
    // 0 with every registered record, ordered by bundle then ability name.
    int32_t QueryAllAutoStartupApplications(std::vector<AbilityRuntime::AutoStartupInfo>& infoList);
};

}  // namespace TessRun
}  // namespace MIVO

#endif
