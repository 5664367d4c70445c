// GstShMemAllocator: memories that are blocks of a media-service
// shared-memory pool (memory type "SharedMemory").
#ifndef MIVO_GST_SHMEM_ALLOCATOR_H
#define MIVO_GST_SHMEM_ALLOCATOR_H

#include <gst/gst.h>

#include <memory>

#include "avsharedmemory.h"
#include "gst_buffer_type_meta.h"

#define GST_TYPE_SHMEM_ALLOCATOR (gst_shmem_allocator_get_type())
#define GST_SHMEM_ALLOCATOR(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_SHMEM_ALLOCATOR, GstShMemAllocator))
#define GST_IS_SHMEM_ALLOCATOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_SHMEM_ALLOCATOR))

#define GST_SHMEM_MEMORY_TYPE "SharedMemory"

struct GstShMemMemory {
  GstMemory parent;
  // Dropping the last owner gives the block back to its pool.
  std::shared_ptr<MIVO::Media::AVSharedMemory> mem;
};

struct GstShMemAllocator {
  GstAllocator parent;
  std::shared_ptr<MIVO::Media::AVSharedMemoryPool> avShmemPool;
};

struct GstShMemAllocatorClass {
  GstAllocatorClass parent;
};

extern "C" {
GST_ELEMENT_BASE_API GType gst_shmem_allocator_get_type(void);
// A new allocator; the caller owns the (sunk) reference.
GST_ELEMENT_BASE_API GstShMemAllocator *gst_shmem_allocator_new(void);
GST_ELEMENT_BASE_API void gst_shmem_allocator_set_pool(GstShMemAllocator *allocator,
                                                       std::shared_ptr<MIVO::Media::AVSharedMemoryPool> pool);
}

inline gboolean gst_is_shmem_memory(GstMemory *mem)
{
    return mem != nullptr && gst_memory_is_type(mem, GST_SHMEM_MEMORY_TYPE) ? TRUE : FALSE;
}

// A block of prefix + size bytes from the bound pool, or null (the pool may
// be exhausted). Mangled names: callers reach them as C++ functions.
GST_ELEMENT_BASE_API GstMemory *gst_shmem_allocator_alloc(GstAllocator *allocator, gsize size,
                                                          GstAllocationParams *params);
GST_ELEMENT_BASE_API void gst_shmem_allocator_free(GstAllocator *allocator, GstMemory *memory);

#endif
