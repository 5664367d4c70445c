// GstVideoCapturePool: the consumer-surface pool of the video capture
// source. While suspended it drops arriving frames or, with "cached-data",
// copies up to six into a queue handed out first after the resume; frames
// with padded rows get a video meta describing their planes.
#ifndef MIVO_GST_VIDEO_CAPTURE_POOL_H
#define MIVO_GST_VIDEO_CAPTURE_POOL_H

#include <memory>

#include "gst_consumer_surface_pool.h"
#include "video_pool_manager.h"

#define GST_TYPE_VIDEO_CAPTURE_POOL (gst_video_capture_pool_get_type())
#define GST_VIDEO_CAPTURE_POOL(obj) \
    (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_VIDEO_CAPTURE_POOL, GstVideoCapturePool))
#define GST_IS_VIDEO_CAPTURE_POOL(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_VIDEO_CAPTURE_POOL))

struct GstVideoCapturePool {
    GstConsumerSurfacePool basepool;
    GMutex pool_lock;  // after the base pool's mutex, before the queue's
    gboolean cached_data;
    std::shared_ptr<MIVO::Media::VideoPoolManager> poolMgr;
    guint n_planes;
    gint stride[GST_VIDEO_MAX_PLANES];
    gsize offset[GST_VIDEO_MAX_PLANES];
};

struct GstVideoCapturePoolClass {
    GstConsumerSurfacePoolClass parent_class;
};

GType gst_video_capture_pool_get_type(void);

// A new pool named "video_capture_pool"; the caller owns the (sunk) reference.
GstBufferPool *gst_video_capture_pool_new();

// Platform pixel format -> planes, GStreamer format and caps text; false for
// formats the capture source does not know.
bool gst_video_capture_format(int32_t pixelFormat, guint &planes, GstVideoFormat &format, const char *&text);

#endif
