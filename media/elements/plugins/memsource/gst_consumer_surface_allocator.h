// GstConsumerSurfaceAllocator: each allocation acquires the next buffer
// queued on a consumer surface and wraps it, without copying, as a
// GstConsumerSurfaceMemory; freeing it releases the surface buffer with the
// memory's fencefd.
#ifndef MIVO_GST_CONSUMER_SURFACE_ALLOCATOR_H
#define MIVO_GST_CONSUMER_SURFACE_ALLOCATOR_H

#include <gst/gst.h>

#include "surface.h"

#define GST_TYPE_CONSUMER_SURFACE_ALLOCATOR (gst_consumer_surface_allocator_get_type())
#define GST_CONSUMER_SURFACE_ALLOCATOR(obj) \
    (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_CONSUMER_SURFACE_ALLOCATOR, GstConsumerSurfaceAllocator))
#define GST_IS_CONSUMER_SURFACE_ALLOCATOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_CONSUMER_SURFACE_ALLOCATOR))

#define GST_CONSUMER_SURFACE_MEMORY_TYPE "ConsumerSurfaceMemory"

typedef struct _GstConsumerSurfaceAllocatorPrivate GstConsumerSurfaceAllocatorPrivate;

struct GstConsumerSurfaceAllocator {
    GstAllocator parent;
    GstConsumerSurfaceAllocatorPrivate *priv;
};

struct GstConsumerSurfaceAllocatorClass {
    GstAllocatorClass parent;
};

struct GstConsumerSurfaceMemory {
    GstMemory parent;
    MIVO::sptr<MIVO::SurfaceBuffer> surface_buffer;  // dropped when the memory is freed
    BufferHandle *buffer_handle;
    int32_t fencefd;     // release fence; -1 until the pool copies one from the meta
    int64_t timestamp;   // ns
    int32_t damage[4];   // as acquired, not interpreted
    int32_t is_eos_frame;
    int32_t data_size;   // 0 when the producer gave none
    int32_t pixel_format;
    int32_t width;
    int32_t height;
};

GType gst_consumer_surface_allocator_get_type(void);

// A new allocator; the caller owns the (sunk) reference.
GstAllocator *gst_consumer_surface_allocator_new();

// Replaces the surface the allocator acquires from.
void gst_consumer_surface_allocator_set_surface(GstAllocator *allocator,
                                                MIVO::sptr<MIVO::IConsumerSurface> &consumerSurface);

gboolean gst_is_consumer_surface_memory(GstMemory *mem);

#endif
