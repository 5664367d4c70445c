// GstSurfaceAllocator: memories that are requested buffers of a producer
// surface ("SurfaceMemory"). Freeing an unflushed memory cancels its buffer;
// counters of the buffers in each stage let allocation wait for a free one.
#ifndef MIVO_GST_SURFACE_ALLOCATOR_H
#define MIVO_GST_SURFACE_ALLOCATOR_H

#include <gst/gst.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "gst_buffer_type_meta.h"
#include "refbase.h"
#include "surface.h"
#include "surface_buffer.h"

#define GST_TYPE_SURFACE_ALLOCATOR (gst_surface_allocator_get_type())
#define GST_SURFACE_ALLOCATOR(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_SURFACE_ALLOCATOR, GstSurfaceAllocator))
#define GST_IS_SURFACE_ALLOCATOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_SURFACE_ALLOCATOR))

#define GST_SURFACE_MEMORY_TYPE "SurfaceMemory"

// Any 32-bit value may arrive (a property sets it); unknown ones scale to
// the window.
enum VideoScaleType : int32_t {
  VIDEO_SCALE_TYPE_FIT = 0,
  VIDEO_SCALE_TYPE_FIT_CROP = 1,
};

struct GstSurfaceMemory {
  GstMemory parent;
  MIVO::sptr<MIVO::SurfaceBuffer> buf;
  int32_t fence;        // -1: the request fence was already waited on
  int32_t need_render;  // set by whoever flushes the buffer to the consumer
};

struct GstSurfaceAllocParam {
  int32_t width;
  int32_t height;
  int32_t format;
  int32_t reserved;
  uint64_t usage;
  gboolean dontWait;
  VideoScaleType scaleType;
};

struct GstSurfaceAllocator;

// The release listener registered on the surface. It stays alive while the
// surface may still call it; Detach cuts it from the allocator.
class __attribute__((visibility("default"))) AllocatorWrap {
 public:
  explicit AllocatorWrap(GstSurfaceAllocator *allocator) : owner_(allocator) {}
  virtual ~AllocatorWrap() = default;
  AllocatorWrap(const AllocatorWrap &) = delete;
  AllocatorWrap &operator=(const AllocatorWrap &) = delete;
  // Called on the surface thread for each buffer the consumer released.
  MIVO::GSError OnBufferReleased(MIVO::sptr<MIVO::SurfaceBuffer> &buffer);
  // After it returns no call reaches the allocator.
  __attribute__((visibility("hidden"))) void Detach();

 private:
  std::mutex mutex_;
  GstSurfaceAllocator *owner_;
};

struct GstSurfaceAllocator {
  GstAllocator parent;
  MIVO::sptr<MIVO::Surface> surface;
  std::mutex lock;
  std::condition_variable cond;
  int32_t requestBufferNum;  // requested, not yet flushed or cancelled
  int32_t flushBufferNum;    // flushed, not yet released by the consumer
  int32_t cacheBufferNum;    // the surface queue can still hand these out
  int32_t totalBufferNum;    // the queue size as last set
  gboolean isCleaned;
  std::shared_ptr<AllocatorWrap> listener;
  gboolean listenerOk;
};

struct GstSurfaceAllocatorClass {
  GstAllocatorClass parent;
};

inline gboolean gst_is_surface_memory(GstMemory *mem)
{
  return mem != nullptr && gst_memory_is_type(mem, GST_SURFACE_MEMORY_TYPE) ? TRUE : FALSE;
}

extern "C" {
GST_ELEMENT_BASE_API GType gst_surface_allocator_get_type(void);
// A new allocator named "SurfaceAllocator"; the caller owns it.
GST_ELEMENT_BASE_API GstSurfaceAllocator *gst_surface_allocator_new(void);
// Binds the surface and resets the counters; TRUE unless an argument is null.
GST_ELEMENT_BASE_API gboolean gst_surface_allocator_set_surface(GstSurfaceAllocator *allocator,
                                                                MIVO::sptr<MIVO::Surface> surface);
// One requested, mapped surface buffer as a memory, or null.
GST_ELEMENT_BASE_API GstSurfaceMemory *gst_surface_allocator_alloc(GstSurfaceAllocator *allocator,
                                                                   GstSurfaceAllocParam param);
GST_ELEMENT_BASE_API gboolean gst_surface_allocator_flush_buffer(GstSurfaceAllocator *allocator,
                                                                 MIVO::sptr<MIVO::SurfaceBuffer> &buffer,
                                                                 int32_t fence, MIVO::BufferFlushConfig &config);
GST_ELEMENT_BASE_API gboolean gst_surface_allocator_set_queue_size(GstSurfaceAllocator *allocator, int32_t size);
// Releases a waiting allocation; later ones fail until the next set surface.
GST_ELEMENT_BASE_API void gst_surface_allocator_clean_cache(GstSurfaceAllocator *allocator);
}

#endif
