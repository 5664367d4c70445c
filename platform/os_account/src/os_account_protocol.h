#ifndef MIVO_PLATFORM_OS_ACCOUNT_PROTOCOL_H
#define MIVO_PLATFORM_OS_ACCOUNT_PROTOCOL_H

#include <cstdint>

namespace MIVO {
namespace AccountSA {

constexpr const char16_t* OS_ACCOUNT_DESCRIPTOR = u"mivo.account.OsAccountManager";
enum OsAccountCode : uint32_t {
    QUERY_ACTIVE_IDS = 1,        // -> int32 result, int32 count, count x int32
    CREATE_ACCOUNT = 2,          // string name, int32 type -> int32 result, account record
    ACCOUNT_EXISTS = 3,          // int32 id -> int32 result, bool
    SET_GLOBAL_CONSTRAINTS = 4,  // string vector, bool enable, int32 enforcer -> int32 result
    SET_SPECIFIC_CONSTRAINTS = 5,  // string vector, bool enable, int32 target, int32 enforcer -> int32 result
    GET_ALL_CONSTRAINTS = 6,     // int32 id -> int32 result, string vector
    GET_REQUEST_COUNT = 0x7E00,  // -> int32
};

}  // namespace AccountSA
}  // namespace MIVO

#endif
