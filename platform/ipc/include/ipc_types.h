// Result codes and reserved request codes of the IPC library.
#ifndef MIVO_PLATFORM_IPC_TYPES_H
#define MIVO_PLATFORM_IPC_TYPES_H

#include <cstdint>

namespace MIVO {

enum : int32_t {
    ERR_NONE = 0,
    // The request could not be delivered or answered (socket failure).
    ERR_TRANSACTION_FAILED = -5,
    // A malformed frame or parcel was refused.
    ERR_INVALID_DATA = -22,
    // The peer process is gone: the call was never answered.
    ERR_DEAD_OBJECT = -32,
    // Answer of IPCObjectStub::OnRemoteRequest for a code it does not know.
    ERR_UNKNOWN_TRANSACTION = -74,
    // The target object is not known to the serving process, or not lent to
    // the caller.
    ERR_UNKNOWN_OBJECT = -2,
};

// Codes the library serves itself before OnRemoteRequest.
constexpr uint32_t FIRST_RESERVED_CODE = 0x5F000000;
constexpr uint32_t INTERFACE_TRANSACTION = 0x5F4E5446;  // '_NTF'
constexpr uint32_t DUMP_TRANSACTION = 0x5F444D50;       // '_DMP'
constexpr uint32_t PING_TRANSACTION = 0x5F504E47;       // '_PNG'

}  // namespace MIVO

#endif
