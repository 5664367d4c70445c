// "audioserversink": writes interleaved S16LE PCM into the platform audio
// renderer through an AudioSink and turns renderer events into signals.
#ifndef MIVO_MEDIA_GST_AUDIO_SERVER_SINK_H
#define MIVO_MEDIA_GST_AUDIO_SERVER_SINK_H

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include "audio_sink.h"

G_BEGIN_DECLS

#define GST_TYPE_AUDIO_SERVER_SINK (gst_audio_server_sink_get_type())
#define GST_AUDIO_SERVER_SINK(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_AUDIO_SERVER_SINK, GstAudioServerSink))
#define GST_IS_AUDIO_SERVER_SINK(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_AUDIO_SERVER_SINK))

typedef struct _GstAudioServerSink GstAudioServerSink;
typedef struct _GstAudioServerSinkClass GstAudioServerSinkClass;

struct _GstAudioServerSink {
    GstBaseSink parent;

    // Owned; created by start, destroyed by stop and finalize.
    MIVO::Media::AudioSink *audio_sink;
    guint bits_per_sample;
    guint channels;
    guint sample_rate;
    gint appuid;
    gint apppid;
    guint apptokenid;
    gfloat volume;
    gfloat max_volume;
    gfloat min_volume;
    guint min_buffer_size;
    guint min_frame_count;
    gboolean frame_after_segment;
    // Guards the timing fields and the segment handling.
    GMutex render_lock;
    // Guards pause_cache_buffer and keeps a write apart from a pause.
    GMutex pause_cache_lock;
    GstBuffer *pause_cache_buffer;
    gint renderer_desc;
    gint renderer_flag;
    guint64 last_written_pts;
    gboolean use_default_delay;
    gint64 reach_time_diff;
    gboolean pause_after_caps;
    gboolean flush_after_start;
    guint default_render_delay;
};

struct _GstAudioServerSinkClass {
    GstBaseSinkClass parent_class;
};

GType gst_audio_server_sink_get_type(void);

G_END_DECLS

#endif  // MIVO_MEDIA_GST_AUDIO_SERVER_SINK_H
