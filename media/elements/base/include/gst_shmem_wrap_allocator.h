// GstShMemoryWrapAllocator: memories pointing into an existing data-source
// block without copying ("ShmemWrapMemory"); a callback learns when each
// range has been consumed.
#ifndef MIVO_GST_SHMEM_WRAP_ALLOCATOR_H
#define MIVO_GST_SHMEM_WRAP_ALLOCATOR_H

#include <gst/gst.h>

#include <functional>
#include <memory>

#include "avsharedmemory.h"
#include "gst_buffer_type_meta.h"

#define GST_TYPE_SHMEMORY_WRAP_ALLOCATOR (gst_shmemory_wrap_allocator_get_type())
#define GST_SHMEMORY_WRAP_ALLOCATOR(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_SHMEMORY_WRAP_ALLOCATOR, GstShMemoryWrapAllocator))
#define GST_IS_SHMEMORY_WRAP_ALLOCATOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_SHMEMORY_WRAP_ALLOCATOR))

#define GST_SHMEMORY_WRAP_MEMORY_TYPE "ShmemWrapMemory"

// Called once when a wrapped range is freed: (offset, length, subscript).
using FreeMemory = std::function<void(uint32_t, uint32_t, uint32_t)>;

struct GstShMemoryWrapMemory {
  GstMemory parent;
  // Must be an AVDataSrcMemory: the range is taken from its stored base.
  std::shared_ptr<MIVO::Media::AVSharedMemory> shmemory;
  int32_t offset;
  int32_t length;
  int32_t subscript;
  FreeMemory freeMemory;
};

struct GstShMemoryWrapAllocator {
  GstAllocator parent;
};

struct GstShMemoryWrapAllocatorClass {
  GstAllocatorClass parent;
};

inline gboolean gst_is_shmemory_wrap_memory(GstMemory *mem)
{
  if (mem == nullptr || mem->allocator == nullptr) {
    return FALSE;
  }
  // Our allocators keep the literal itself: most checks end at the pointer.
  const gchar *type = mem->allocator->mem_type;
  return type == GST_SHMEMORY_WRAP_MEMORY_TYPE || g_strcmp0(type, GST_SHMEMORY_WRAP_MEMORY_TYPE) == 0 ? TRUE : FALSE;
}

extern "C" {
GST_ELEMENT_BASE_API GType gst_shmemory_wrap_allocator_get_type(void);
// A new allocator named "ShmemoryWrapAllocator"; the caller owns it.
GST_ELEMENT_BASE_API GstAllocator *gst_shmemory_wrap_allocator_new(void);
// A memory over [offset, offset + length) of the block, or null.
// REQUIRES: the range lies inside the block (not checked here).
GST_ELEMENT_BASE_API GstMemory *gst_shmemory_wrap(GstAllocator *allocator,
                                                  std::shared_ptr<MIVO::Media::AVSharedMemory> shmem, int32_t offset,
                                                  int32_t length, int32_t subscript, FreeMemory callback);
}

#endif
