// GstSubtitleSink: application sink that decides when each timed text buffer
// is shown and when it is cleared, following the audio sink's segment, and
// hands both to one application callback on its own task queue
// ("GstSubtitleSinkTask"), never on the streaming thread.
#ifndef MIVO_GST_SUBTITLE_SINK_H
#define MIVO_GST_SUBTITLE_SINK_H

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "gst_buffer_type_meta.h"

G_BEGIN_DECLS

#define GST_TYPE_SUBTITLE_SINK (gst_subtitle_sink_get_type())
#define GST_SUBTITLE_SINK(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_SUBTITLE_SINK, GstSubtitleSink))
#define GST_SUBTITLE_SINK_CLASS(klass) \
  (G_TYPE_CHECK_CLASS_CAST((klass), GST_TYPE_SUBTITLE_SINK, GstSubtitleSinkClass))
#define GST_IS_SUBTITLE_SINK(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_SUBTITLE_SINK))
#define GST_IS_SUBTITLE_SINK_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE((klass), GST_TYPE_SUBTITLE_SINK))

typedef struct _GstSubtitleSink GstSubtitleSink;
typedef struct _GstSubtitleSinkClass GstSubtitleSinkClass;
typedef struct _GstSubtitleSinkPrivate GstSubtitleSinkPrivate;

// The application's record. new_sample runs on the sink's task queue: with a
// text buffer to show it (borrowed; the sink releases it afterwards) and
// with null to clear the screen. Its result is ignored.
typedef struct {
  GstFlowReturn (*new_sample)(GstBuffer *buffer, gpointer user_data);
} GstSubtitleSinkCallbacks;

struct _GstSubtitleSink {
  GstAppSink appsink;
  gboolean stop_render;           // while set, preroll buffers are not shown
  gboolean have_first_segment;
  gboolean segment_updated;       // the audio sink reported its new segment
  gboolean audio_segment_copied;  // for the pending segment event
  gboolean change_track;
  gboolean enable_display;
  gboolean pending_clear;         // one clearing delivery owed while disabled
  gboolean is_first_segment;
  GstBuffer *preroll_buffer;      // identity only, no reference held
  GstClockTime track_change_time;
  GstClockTime first_segment_start;
  gdouble rate;
  GCond segment_cond;
  GMutex segment_mutex;
  GstSegment segment;             // built from the audio sink's segment
  GstSeekFlags seek_flags;
  GstSubtitleSinkPrivate *priv;
};

struct _GstSubtitleSinkClass {
  GstAppSinkClass parent_class;
};

GST_ELEMENT_BASE_API GType gst_subtitle_sink_get_type(void);

// Installs the callback record (copied) with its user data. The application
// sink owns `notify` and runs it when the callbacks are replaced or the sink
// goes away.
GST_ELEMENT_BASE_API void gst_subtitle_sink_set_callback(GstSubtitleSink *subtitle_sink,
                                                         GstSubtitleSinkCallbacks *callbacks, gpointer user_data,
                                                         GDestroyNotify notify);

G_END_DECLS

#endif
