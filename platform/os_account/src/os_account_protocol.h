#ifndef MIVO_PLATFORM_OS_ACCOUNT_PROTOCOL_H
#define MIVO_PLATFORM_OS_ACCOUNT_PROTOCOL_H

#include <cstdint>

namespace MIVO {
namespace AccountSA {

constexpr const char16_t* OS_ACCOUNT_DESCRIPTOR = u"mivo.account.OsAccountManager";
enum OsAccountCode : uint32_t {
    QUERY_ACTIVE_IDS = 1,        // -> int32 result, int32 count, count x int32
    GET_REQUEST_COUNT = 0x7E00,  // -> int32
};

}  // namespace AccountSA
}  // namespace MIVO

#endif
