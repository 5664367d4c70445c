// Buffer handles (buffer_handle.h): allocation, deep copy, release and the
// parcel form of ../FORMAT.md.
#ifndef MIVO_MEDIA_BUFFER_HANDLE_UTILS_H
#define MIVO_MEDIA_BUFFER_HANDLE_UTILS_H

#include <stdint.h>

#include "buffer_handle.h"

#define BUFFER_HANDLE_MAX_RESERVE 1024u

extern "C" {
// A zeroed handle with fd and the reserveFds descriptor slots at -1; null
// when a count exceeds 1024 or memory runs out. Release with FreeBufferHandle.
__attribute__((visibility("default"))) BufferHandle* AllocateBufferHandle(uint32_t reserveFds, uint32_t reserveInts);
// Closes fd and every extra descriptor that is 0 or more, then frees the block.
__attribute__((visibility("default"))) void FreeBufferHandle(BufferHandle* handle);
// A deep copy with duplicated descriptors and a null mappedAddress; null
// (nothing left open) when a descriptor cannot be duplicated.
__attribute__((visibility("default"))) BufferHandle* CloneBufferHandle(const BufferHandle* handle);
}

namespace MIVO {
class MessageParcel;

// Writes the handle; false at the first refusal (the parcel keeps what was written).
__attribute__((visibility("default"))) bool WriteBufferHandle(MessageParcel& parcel, const BufferHandle& handle);
// A new handle that owns the descriptors the parcel handed over, with a
// null mappedAddress; null (every descriptor read so far closed) on any failure.
__attribute__((visibility("default"))) BufferHandle* ReadBufferHandle(MessageParcel& parcel);
}  // namespace MIVO

#endif  // MIVO_MEDIA_BUFFER_HANDLE_UTILS_H
