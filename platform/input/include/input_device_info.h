// An input device of the multimodal input service, with the attributes the
// device-status host hands on (id, name, ids, path, unique id, keyboard
// type, pointer and keyboard flags), and the service's wire codes.
#ifndef MIVO_PLATFORM_INPUT_DEVICE_INFO_H
#define MIVO_PLATFORM_INPUT_DEVICE_INFO_H

#include <cstdint>
#include <string>

#include "parcel.h"

namespace MIVO {
namespace ZOD {

constexpr int32_t INPUT_SERVICE_ID = 3101;

enum class InputServiceCode : uint32_t {
    ADD_DEVICE = 1,                // device (id ignored) -> int32 id
    REMOVE_DEVICE = 2,             // int32 id -> int32 0 or -1
    GET_DEVICES = 3,               // -> uint32 n, n devices
    REGISTER_DEVICE_LISTENER = 4,  // remote object -> int32 0; the present devices are sent to it first
    INJECT_POINTER_EVENT = 5,      // pointer event -> int32 monitors reached
    INJECT_KEY_EVENT = 6,          // key event -> int32 monitors reached
    ADD_MONITOR = 7,               // remote object -> int32 0
    ADD_INTERCEPTOR = 8,           // remote object, int32 priority, uint32 device tags -> int32 id
    REMOVE_INTERCEPTOR = 9,        // int32 id -> int32 0 or -1
    ADD_READER = 10,               // remote object -> int32 0
};

// Calls from the service to a device listener or an event monitor.
enum class InputListenerCode : uint32_t {
    ON_DEVICE_ADDED = 1,    // device
    ON_DEVICE_REMOVED = 2,  // device
    ON_POINTER_EVENT = 3,   // pointer event
    ON_KEY_EVENT = 4,       // key event
};

struct InputDeviceInfo {
    int32_t id = -1;
    std::string name;
    int32_t product = 0;
    int32_t vendor = 0;
    std::string phys;
    std::string uniq;
    int32_t keyboardType = 0;
    bool isPointer = false;
    bool isKeyboard = false;

    bool Marshalling(Parcel& parcel) const;
    // False for a malformed record.
    bool ReadFromParcel(Parcel& parcel);
};

}  // namespace ZOD
}  // namespace MIVO

#endif
