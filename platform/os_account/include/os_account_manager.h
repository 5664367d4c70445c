// Client of the OS-account stand-in (service 200).
#ifndef MIVO_PLATFORM_OS_ACCOUNT_MANAGER_H
#define MIVO_PLATFORM_OS_ACCOUNT_MANAGER_H

#include <cstdint>
#include <string>
#include <vector>

#include "os_account_info.h"

namespace MIVO {
namespace AccountSA {

constexpr int32_t OS_ACCOUNT_SA_ID = 200;
// The service could not be reached or answered malformed data.
constexpr int32_t ERR_OSACCOUNT_SERVICE_UNAVAILABLE = 0x0DE00001;
// A bad name, type or constraint list, or a repeated name.
constexpr int32_t ERR_OSACCOUNT_INVALID_PARAMETER = 0x0DE00002;
// The account id names no account.
constexpr int32_t ERR_OSACCOUNT_NOT_FOUND = 0x0DE00003;

class OsAccountManager {
public:
    // 0 with the active account ids (possibly none), else an error code.
    static int32_t QueryActiveOsAccountIds(std::vector<int32_t>& ids);
    // 0 with the new account's record, else an error code.
    static int32_t CreateOsAccount(const std::string& name, OsAccountType type, OsAccountInfo& info);
    // 0, with isExists telling whether the account id names an account.
    static int32_t IsOsAccountExists(int32_t id, bool& isExists);
    // Puts the named constraints in force device-wide (enable) or lifts
    // them; enforcerId must be an existing account.
    static int32_t SetGlobalOsAccountConstraints(const std::vector<std::string>& constraints, bool enable,
                                                 int32_t enforcerId, bool isDeviceOwner);
    // The same for the one account targetId.
    static int32_t SetSpecificOsAccountConstraints(const std::vector<std::string>& constraints, bool enable,
                                                   int32_t targetId, int32_t enforcerId, bool isDeviceOwner);
    // 0 with the account's own constraints followed by the global ones it
    // lacks, sorted within each part.
    static int32_t GetOsAccountAllConstraints(int32_t id, std::vector<std::string>& constraints);
    // Requests the service answered, or -1 (test hook).
    static int32_t GetRequestCount();
};

}  // namespace AccountSA
}  // namespace MIVO

#endif
