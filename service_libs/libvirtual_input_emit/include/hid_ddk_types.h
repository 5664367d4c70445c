// The C records a driver-extension service describes a virtual input device
// and its events with. The library reads them only during the call they are
// passed to.
#ifndef MIVO_SERVICE_LIBS_HID_DDK_TYPES_H
#define MIVO_SERVICE_LIBS_HID_DDK_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Entries of the per-axis arrays, indexed by the kernel's ABS_* code.
#define HID_ABS_AXIS_COUNT 64

typedef struct Hid_Device {
  const char* deviceName;  // NUL-terminated; must fit 79 characters
  uint16_t vendorId;
  uint16_t productId;
  uint16_t version;
  uint16_t busType;         // kernel BUS_* value
  uint32_t* properties;     // kernel INPUT_PROP_* values
  uint16_t propertyCount;
} Hid_Device;

typedef struct Hid_EventProperties {
  uint32_t* eventTypes;  // EV_*
  uint16_t eventTypeCount;
  uint32_t* keys;        // KEY_*, BTN_*
  uint16_t keyCount;
  uint32_t* absAxes;     // ABS_*
  uint16_t absAxisCount;
  uint32_t* relBits;     // REL_*
  uint16_t relBitCount;
  uint32_t* miscEvents;  // MSC_*
  uint16_t miscEventCount;
  int32_t absMax[HID_ABS_AXIS_COUNT];
  int32_t absMin[HID_ABS_AXIS_COUNT];
  int32_t absFuzz[HID_ABS_AXIS_COUNT];
  int32_t absFlat[HID_ABS_AXIS_COUNT];
} Hid_EventProperties;

typedef struct Hid_EmitItem {
  uint16_t type;
  uint16_t code;
  uint32_t value;
} Hid_EmitItem;

#ifdef __cplusplus
}
#endif

#endif  // MIVO_SERVICE_LIBS_HID_DDK_TYPES_H
