// Graphics buffer handle: a 56-byte header followed by reserveFds descriptors
// and reserveInts integers; allocated with malloc, released with free.
#ifndef MIVO_GRAPHICS_BUFFER_HANDLE_H
#define MIVO_GRAPHICS_BUFFER_HANDLE_H

#include <cstddef>
#include <cstdint>

extern "C" {
typedef struct BufferHandle {
  int32_t fd;           // -1 when there is none
  int32_t width;
  int32_t stride;       // bytes per row
  int32_t height;
  int32_t size;         // bytes
  int32_t format;
  uint64_t usage;
  void* mappedAddress;  // mapping in this process; never transferred
  uint64_t physicalAddress;
  uint32_t reserveFds;  // at most 1024
  uint32_t reserveInts; // at most 1024
  int32_t reserve[0];   // the descriptors first, then the integers
} BufferHandle;
}

static_assert(sizeof(BufferHandle) == 56, "BufferHandle header is 56 bytes");
static_assert(offsetof(BufferHandle, usage) == 24, "usage offset");
static_assert(offsetof(BufferHandle, reserveFds) == 48, "reserveFds offset");

#endif
