// Result codes of policy operations (0 is success).
#ifndef MIVO_PLATFORM_DEVICE_MGMT_ZAZ_ERRORS_H
#define MIVO_PLATFORM_DEVICE_MGMT_ZAZ_ERRORS_H

#include <cstdint>

namespace MIVO {
namespace ZAZ {

using ErrCode = int32_t;

constexpr ErrCode ERR_OK = 0;
// Policy text not deserialized, serialized or merged.
constexpr ErrCode ZAZ_ERR_DATA = 0x06040001;
// The caller's token lacks the permission the policy asks for.
constexpr ErrCode ZAZ_ERR_PERMISSION_DENIED = 0x06040002;
// Value not read from the request or written to the reply.
constexpr ErrCode ZAZ_ERR_PARCEL = 0x06040004;
// No listener of the needed form.
constexpr ErrCode ZAZ_ERR_NO_LISTENER = 0x06040006;
// Request value rejected.
constexpr ErrCode ZAZ_ERR_PARAM = 401;
// A platform service failed or is unreachable.
constexpr ErrCode ZAZ_ERR_SYSTEM = 9200007;

}  // namespace ZAZ
}  // namespace MIVO

#endif
