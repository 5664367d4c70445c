// The sinks hand their producer-surface pool to a hardware decoder, which
// configures it with its caps later. The pool draws its buffers through the
// surface allocator in its configuration, so the sink puts one there now:
// the pool refuses this first configuration for want of caps and keeps it,
// and takes over the allocator's reference.
#ifndef MIVO_PLATFORM_MEDIA_SINKS_SURFACE_POOL_ALLOCATOR_H
#define MIVO_PLATFORM_MEDIA_SINKS_SURFACE_POOL_ALLOCATOR_H

#include "gst_producer_surface_pool.h"
#include "gst_surface_allocator.h"

inline void gst_platform_sinks_attach_surface_allocator(GstProducerSurfacePool* pool)
{
  GstSurfaceAllocator* allocator = gst_surface_allocator_new();
  GstStructure* config = gst_buffer_pool_get_config(GST_BUFFER_POOL(pool));
  gst_buffer_pool_config_set_allocator(config, GST_ALLOCATOR(allocator), nullptr);
  (void)gst_buffer_pool_set_config(GST_BUFFER_POOL(pool), config);
}

#endif  // MIVO_PLATFORM_MEDIA_SINKS_SURFACE_POOL_ALLOCATOR_H
