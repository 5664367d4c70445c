// How many hidden frames the browser keeps saved.
#ifndef MIVO_PORT_FRAME_EVICTION_MANAGER_MIVO_H
#define MIVO_PORT_FRAME_EVICTION_MANAGER_MIVO_H

#include <cstdint>

namespace viz_mivo {

// The kit's limit, min(5, 2 + physical_memory_mb / 256), except on a
// tablet (device type 1) or a PC (2), which keep 100000 (no eviction by
// count). Other device types count as a phone.
int32_t MaxNumberOfSavedFrames(int32_t device_type, int64_t physical_memory_mb);

// The same for this device: the platform's product device type and the
// physical memory the system reports. Computed once, on first use.
int32_t MaxNumberOfSavedFrames();

}  // namespace viz_mivo

#endif  // MIVO_PORT_FRAME_EVICTION_MANAGER_MIVO_H
