// GstVideoCaptureSrc ("videocapturesrc"): the recorder's video input, a
// surface source whose pool keeps frames back while paused. Caps come from
// the first frame; pauses are cut out of the timestamps.
#ifndef MIVO_GST_VIDEO_CAPTURE_SRC_H
#define MIVO_GST_VIDEO_CAPTURE_SRC_H

#include "gst_surface_src.h"

#define GST_TYPE_VIDEO_CAPTURE_SRC (gst_video_capture_src_get_type())
#define GST_VIDEO_CAPTURE_SRC(obj) \
    (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_VIDEO_CAPTURE_SRC, GstVideoCaptureSrc))
#define GST_IS_VIDEO_CAPTURE_SRC(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_VIDEO_CAPTURE_SRC))

typedef enum {
    VIDEO_STREAM_TYPE_UNKNOWN = 0,
    VIDEO_STREAM_TYPE_ES_AVC = 1,
    VIDEO_STREAM_TYPE_YUV_420 = 2,
    VIDEO_STREAM_TYPE_RGBA = 3,
} VideoStreamType;

// Capture states: 0 never started, 1 running, 2 paused, 3 resumed (waiting
// for the first live frame), 4 stopped.
struct GstVideoCaptureSrc {
    GstSurfaceSrc surfacesrc;
    // The fields below the caps are guarded by the object lock: the state
    // steps write them on the application thread, fill on the streaming one.
    VideoStreamType stream_type;
    GstCaps *caps;
    guint32 src_width;
    guint32 src_height;
    guint32 min_buffer_size;
    guint32 frame_rate;
    gboolean need_caps;
    gint32 capture_state;
    guint64 min_interval;
    gint64 last_timestamp;
    gint64 pause_time_stamp;
    gint64 resume_time_stamp;
    guint32 pause_count;
    // Bumped by each pause's own flush of the pool: only an acquisition that
    // flush ended is tried again (an unlock, e.g. for an end of stream sent
    // to the element, must end it).
    gint pause_flush_seq;
    gint64 persist_time;
    gint64 total_pause_time;
};

struct GstVideoCaptureSrcClass {
    GstSurfaceSrcClass parent_class;
};

GType gst_video_capture_src_get_type(void);

#endif
