// GstShMemPool: a buffer pool whose buffers each hold one "SharedMemory"
// memory, a buffer-type metadata of the descriptor kind and, for raw video,
// a video metadata.
#ifndef MIVO_GST_SHMEM_POOL_H
#define MIVO_GST_SHMEM_POOL_H

#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <memory>

#include "avsharedmemory.h"
#include "gst_shmem_allocator.h"

#define GST_TYPE_SHMEM_POOL (gst_shmem_pool_get_type())
#define GST_SHMEM_POOL(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_SHMEM_POOL, GstShMemPool))
#define GST_IS_SHMEM_POOL(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_SHMEM_POOL))

struct GstShMemPool {
  GstBufferPool basepool;
  gboolean started;
  GstAllocator *allocator;
  GstAllocationParams params;
  guint size;
  guint minBuffers;
  guint maxBuffers;  // 0 in the configuration is stored as 10
  GMutex lock;
  std::atomic<gint> curBuffers;  // created and not yet freed
  GstVideoInfo info;
  gboolean isRawVideo;
  gboolean finalizing;
  gchar *name;
  std::shared_ptr<MIVO::Media::AVSharedMemoryPool> avshmempool;
  // Lets the block pool's notifier find the pool only while it is alive.
  std::shared_ptr<GWeakRef> self;
};

struct GstShMemPoolClass {
  GstBufferPoolClass basepool_class;
};

extern "C" {
GST_ELEMENT_BASE_API GType gst_shmem_pool_get_type(void);
// A new pool named "ShMemPool", owned by the caller.
GST_ELEMENT_BASE_API GstShMemPool *gst_shmem_pool_new(void);
// Binds the block pool once, before start; FALSE otherwise.
GST_ELEMENT_BASE_API gboolean gst_shmem_pool_set_avshmempool(
    GstShMemPool *pool, const std::shared_ptr<MIVO::Media::AVSharedMemoryPool> &avshmempool);
}

#endif
