// Reading the attribute bits of a full (64-bit) token id, as the IPC
// stand-in reports it with GetCallingFullTokenID.
#ifndef MIVO_PLATFORM_TOKENID_KIT_H
#define MIVO_PLATFORM_TOKENID_KIT_H

#include <cstdint>

namespace MIVO {
namespace Security {
namespace AccessToken {

class TokenIdKit {
public:
    // Bit 32 of the full token marks a system application.
    static constexpr uint64_t SYSTEM_APP_MASK = uint64_t{1} << 32;

    // True when the full token carries the system-application bit.
    static bool IsSystemAppByFullTokenID(uint64_t tokenId) { return (tokenId & SYSTEM_APP_MASK) != 0; }
};

}  // namespace AccessToken
}  // namespace Security
}  // namespace MIVO

#endif
