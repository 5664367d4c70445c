// Client of the OS-account stand-in (service 200).
#ifndef MIVO_PLATFORM_OS_ACCOUNT_MANAGER_H
#define MIVO_PLATFORM_OS_ACCOUNT_MANAGER_H

#include <cstdint>
#include <vector>

namespace MIVO {
namespace AccountSA {

constexpr int32_t OS_ACCOUNT_SA_ID = 200;
// The service could not be reached or answered malformed data.
constexpr int32_t ERR_OSACCOUNT_SERVICE_UNAVAILABLE = 0x0DE00001;

class OsAccountManager {
public:
    // 0 with the active account ids (possibly none), else an error code.
    static int32_t QueryActiveOsAccountIds(std::vector<int32_t>& ids);
    // Requests the service answered, or -1 (test hook).
    static int32_t GetRequestCount();
};

}  // namespace AccountSA
}  // namespace MIVO

#endif
