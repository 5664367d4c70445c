// "subtitledisplaysink": the play-bin's subtitle sink. A named element on the
// subtitle sink base, which times every text and hands it to the callback
// installed with gst_subtitle_sink_set_callback; this type adds only its
// metadata, a pad template and two log points.
#ifndef MIVO_MEDIA_GST_SUBTITLE_DISPLAY_SINK_H
#define MIVO_MEDIA_GST_SUBTITLE_DISPLAY_SINK_H

#include <gst/gst.h>

#include "gst_subtitle_sink.h"

G_BEGIN_DECLS

#define GST_TYPE_SUBTITLE_DISPLAY_SINK (gst_subtitle_display_sink_get_type())
#define GST_SUBTITLE_DISPLAY_SINK(obj) \
    (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_SUBTITLE_DISPLAY_SINK, GstSubtitleDisplaySink))
#define GST_IS_SUBTITLE_DISPLAY_SINK(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_SUBTITLE_DISPLAY_SINK))

typedef struct _GstSubtitleDisplaySink GstSubtitleDisplaySink;
typedef struct _GstSubtitleDisplaySinkClass GstSubtitleDisplaySinkClass;

struct _GstSubtitleDisplaySink {
    GstSubtitleSink parent;
};

struct _GstSubtitleDisplaySinkClass {
    GstSubtitleSinkClass parent_class;
};

__attribute__((visibility("default"))) GType gst_subtitle_display_sink_get_type(void);

G_END_DECLS

#endif
