// GstProducerSurfacePool: a buffer pool over a producer surface. A request
// thread keeps surface buffers requested ahead; each buffer holds one
// "SurfaceMemory", a video metadata and a handle-kind buffer-type metadata.
#ifndef MIVO_GST_PRODUCER_SURFACE_POOL_H
#define MIVO_GST_PRODUCER_SURFACE_POOL_H

#include <gst/gst.h>
#include <gst/video/video.h>

#include "gst_surface_allocator.h"

#define GST_TYPE_PRODUCER_SURFACE_POOL (gst_producer_surface_pool_get_type())
#define GST_PRODUCER_SURFACE_POOL(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_PRODUCER_SURFACE_POOL, GstProducerSurfacePool))
#define GST_IS_PRODUCER_SURFACE_POOL(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_PRODUCER_SURFACE_POOL))

// Takes the new buffer; GST_FLOW_ERROR stops the request thread.
typedef GstFlowReturn (*ProSurfaceNewBuffer)(GstBuffer *buffer, gpointer userdata);
typedef void (*ProSurfaceOnDestroy)(gpointer userdata);

struct GstProducerSurfacePool {
  GstBufferPool basepool;
  MIVO::sptr<MIVO::Surface> surface;
  gboolean started;
  GstSurfaceAllocator *allocator;
  GstAllocationParams params;
  int32_t format;  // surface pixel format, 2147483647 until configured
  GstVideoInfo info;
  guint minBuffers;
  guint maxBuffers;
  GMutex lock;
  GCond cond;
  GList *preAllocated;
  gint freeBufCnt;  // not handed out to acquirers
  guint64 usage;
  GstTask *task;
  GRecMutex taskLock;
  gint64 startTime;
  gint64 currentTime;
  gint loopCount;
  gboolean cacheEnabled;
  guint cacheNum;
  VideoScaleType scaleType;
  gboolean isHardwareDec;
  ProSurfaceNewBuffer newBuffer;
  gpointer userdata;
  ProSurfaceOnDestroy onDestroy;
  gint condWaiters;       // threads in g_cond_wait on cond, under lock
  gboolean threadNamed;   // the request thread is named for this run
};

struct GstProducerSurfacePoolClass {
  GstBufferPoolClass basepool_class;
};

extern "C" {
GST_ELEMENT_BASE_API GType gst_producer_surface_pool_get_type(void);
// A new pool named "SurfacePool"; the caller owns it.
GST_ELEMENT_BASE_API GstProducerSurfacePool *gst_producer_surface_pool_new(void);
// Stores the surface once, while stopped.
GST_ELEMENT_BASE_API gboolean gst_producer_surface_pool_set_surface(GstProducerSurfacePool *pool,
                                                                    MIVO::sptr<MIVO::Surface> surface);
// Replaces the callbacks, calling the old onDestroy first.
GST_ELEMENT_BASE_API gboolean gst_producer_surface_pool_set_callback(GstBufferPool *pool, ProSurfaceNewBuffer callback,
                                                                     gpointer userdata, ProSurfaceOnDestroy onDestroy);
GST_ELEMENT_BASE_API gboolean gst_producer_surface_pool_flush_buffer(GstBufferPool *pool,
                                                                     MIVO::sptr<MIVO::SurfaceBuffer> &buffer,
                                                                     int32_t fence, MIVO::BufferFlushConfig &config);
}

#endif
