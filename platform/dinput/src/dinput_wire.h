// How the kit reaches the local dinput_svc (IPC service 4809) and how the
// services of two devices speak over the mestrel soft bus (FORMAT.md).
#ifndef MIVO_PLATFORM_DINPUT_WIRE_H
#define MIVO_PLATFORM_DINPUT_WIRE_H

#include <cstdint>
#include <string>

namespace MIVO {
namespace DistributedHardware {
namespace DistributedInput {
namespace Wire {

constexpr int32_t SERVICE_ID = 4809;
constexpr char16_t SERVICE_DESCRIPTOR[] = u"mivo.dinput.Service";
constexpr char16_t CALLBACK_DESCRIPTOR[] = u"mivo.dinput.Callback";

// Kit to service. REQUEST: uint64 request, string call, string remote id,
// string origin id (either empty: this device), uint32 n, n dhids, the
// caller's result object (the same one for all its requests) -> int32 0
// when taken; the answer comes later, one way, through ON_RESULT: uint64
// request, string device id, int32 status.
enum class ServiceCode : uint32_t { REQUEST = 1 };
enum class CallbackCode : uint32_t { ON_RESULT = 1 };

// Service to service frames: uint32 type, then the fields of the type.
enum class Frame : uint32_t {
    START = 1,    // uint64 request, string remote, dhids: the origin starts forwarding them to remote
    STOP = 2,     // uint64 request, string remote, bool unprepare, dhids (none: all): the origin stops
    ADD = 3,      // uint64 request, uint32 n, n x (string dhid, device): the sink adds them
    REMOVE = 4,   // dhids (none: all): the remote removes the origin's devices
    RESULT = 5,   // uint64 request, int32 status
    KEY = 6,      // string dhid, key event
    POINTER = 7,  // string dhid, pointer event
};

// A device's service listens as SESSION_PREFIX + its network id.
constexpr const char* SESSION_PREFIX = "mivo.dinput.";
constexpr const char* PACKAGE = "mivo.dinput";
// More in one request or frame only comes from a malformed one.
constexpr uint32_t MAX_DHIDS = 64;

}  // namespace Wire
}  // namespace DistributedInput
}  // namespace DistributedHardware
}  // namespace MIVO

#endif
