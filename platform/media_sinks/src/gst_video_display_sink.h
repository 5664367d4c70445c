/*
 * Gives the sinks plug-in the type, cast macro and type function it needs to register and create
 * the video display sink, while both structs stay opaque.
 */
#ifndef MIVO_PLATFORM_MEDIA_SINKS_GST_VIDEO_DISPLAY_SINK_H
#define MIVO_PLATFORM_MEDIA_SINKS_GST_VIDEO_DISPLAY_SINK_H

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_VIDEO_DISPLAY_SINK (gst_video_display_sink_get_type())
#define GST_VIDEO_DISPLAY_SINK(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_VIDEO_DISPLAY_SINK, GstVideoDisplaySink))

typedef struct _GstVideoDisplaySink GstVideoDisplaySink;
typedef struct _GstVideoDisplaySinkClass GstVideoDisplaySinkClass;

GType gst_video_display_sink_get_type(void);

G_END_DECLS

#endif
