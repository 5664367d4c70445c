// GstConsumerSurfacePool: a video buffer pool over a consumer surface. Each
// queued surface buffer becomes one GstBuffer wrapping it (surface-handle
// buffer-type meta); the last unref returns it to the surface with the fence
// downstream left in the meta. Adds pacing ("max-framerate"), repeating the
// last frame ("repeat"), "suspend", "pause-data", an end-of-stream buffer
// ("notify-eos") and an input watchdog ("input-detection", "src").
#ifndef MIVO_GST_CONSUMER_SURFACE_POOL_H
#define MIVO_GST_CONSUMER_SURFACE_POOL_H

#include <gst/gst.h>
#include <gst/video/gstvideopool.h>

#include "gst_consumer_surface_allocator.h"
#include "surface.h"

#define GST_TYPE_CONSUMER_SURFACE_POOL (gst_consumer_surface_pool_get_type())
#define GST_CONSUMER_SURFACE_POOL(obj) \
    (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_CONSUMER_SURFACE_POOL, GstConsumerSurfacePool))
#define GST_IS_CONSUMER_SURFACE_POOL(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_CONSUMER_SURFACE_POOL))

typedef struct _GstConsumerSurfacePool GstConsumerSurfacePool;
typedef struct _GstConsumerSurfacePoolPrivate GstConsumerSurfacePoolPrivate;

struct _GstConsumerSurfacePool {
    GstVideoBufferPool basepool;
    GstConsumerSurfacePoolPrivate *priv;
    // Subclass hooks, set in the subclass's instance init. Each runs with the
    // pool mutex held.
    // A buffer arrived while suspended; *release = true means the hook took
    // care of it and it is not counted.
    GstFlowReturn (*buffer_available)(GstConsumerSurfacePool *pool, bool *release);
    // Asked first on each fresh acquisition; *found hands out *buffer as is.
    GstFlowReturn (*find_buffer)(GstBufferPool *pool, GstBuffer **buffer, bool *found);
    // One surface buffer (integer fence form) / its release; the defaults
    // work on the pool's consumer surface.
    GstFlowReturn (*get_surface_buffer)(GstConsumerSurfacePool *pool, MIVO::sptr<MIVO::SurfaceBuffer> &buffer,
                                        int32_t &fencefd);
    void (*release_surface_buffer)(GstConsumerSurfacePool *pool, MIVO::sptr<MIVO::SurfaceBuffer> &buffer,
                                   int32_t fencefd);
    // After the surface-handle meta was added to a fresh buffer.
    void (*update_video_meta)(GstConsumerSurfacePool *pool, GstConsumerSurfaceMemory *mem, GstBuffer *buffer);
};

struct GstConsumerSurfacePoolClass {
    GstVideoBufferPoolClass basepool_class;
};

GType gst_consumer_surface_pool_get_type(void);

// A new pool named "consumer_surfacepool"; the caller owns the (sunk)
// reference.
GstBufferPool *gst_consumer_surface_pool_new();

// Binds the pool to its surface once and registers the buffer listener.
void gst_consumer_surface_pool_set_surface(GstBufferPool *pool,
                                           MIVO::sptr<MIVO::IConsumerSurface> &consumerSurface);

#endif
