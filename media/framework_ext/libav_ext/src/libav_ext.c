/*
 * Watches a decoder from outside through its two static pads and keeps a small state record
 * attached to the element itself. Buffers entering the sink pad start a clock, the first non-delta
 * buffer leaving the source pad stops it and logs the cost, and caps changes on the source pad
 * become resolution messages. Losing the caps resets the record, so the next run is measured and
 * announced afresh. The two probes and the caps handler share the record under its lock, while
 * logging and posting happen after the lock is released.
 */
#include "libav_ext/libav_ext.h"

#include <string.h>

#include <gst/video/video.h>

GST_DEBUG_CATEGORY_STATIC (libav_ext_debug);
#define GST_CAT_DEFAULT libav_ext_debug

typedef struct
{
  /* Taking a reference here would form a cycle: the decoder owns this record through its object
     data and could then never be finalised. */
  GstElement *decoder;          /* not owned: the state lives on the decoder */
  GMutex lock;
  gint width;                   /* 0 until the decoder negotiates after opening */
  gint height;
  gint64 first_packet_us;       /* 0 until the first packet of a run */
  gboolean cost_logged;
} LibavExtState;

/* Doubles as the marker that tells attach an element has been handled already. */
static const gchar *const state_key = "mivo-libav-ext";

static void
state_free (gpointer data)
{
  LibavExtState *state = data;

  g_mutex_clear (&state->lock);
  g_free (state);
}

/* Runs whenever the source pad's caps property changes. Going from no size to 1920x1080 posts a
   message, new caps that differ only in frame rate post nothing, and a later 1280x720 posts again. */
static void
on_src_caps (GstPad * pad, GParamSpec * pspec, gpointer user_data)
{
  LibavExtState *state = user_data;
  GstCaps *caps = gst_pad_get_current_caps (pad);
  GstVideoInfo info;
  gboolean changed = FALSE;

  (void) pspec;
  if (caps == NULL) {
    /* the pad was deactivated: the decoder was stopped or closed */
    g_mutex_lock (&state->lock);
    state->width = 0;
    state->height = 0;
    state->first_packet_us = 0;
    state->cost_logged = FALSE;
    g_mutex_unlock (&state->lock);
    return;
  }
  /* Caps that do not describe raw video leave the remembered size as it was. */
  if (!gst_video_info_from_caps (&info, caps)) {
    gst_caps_unref (caps);
    return;
  }
  gst_caps_unref (caps);

  g_mutex_lock (&state->lock);
  if (state->width != GST_VIDEO_INFO_WIDTH (&info)
      || state->height != GST_VIDEO_INFO_HEIGHT (&info)) {
    state->width = GST_VIDEO_INFO_WIDTH (&info);
    state->height = GST_VIDEO_INFO_HEIGHT (&info);
    changed = TRUE;
  }
  g_mutex_unlock (&state->lock);

  /* Posted outside the lock because a synchronous bus handler runs inside the post call and may
     cause this pad's caps to change again, which would deadlock on the non-recursive mutex. The
     post takes over the message. */
  if (changed) {
    GstMessage *msg = gst_message_new_resolution_changed (GST_OBJECT_CAST
        (state->decoder), GST_VIDEO_INFO_WIDTH (&info),
        GST_VIDEO_INFO_HEIGHT (&info));

    if (msg != NULL)
      gst_element_post_message (state->decoder, msg);
  }
}

static GstPadProbeReturn
on_sink_buffer (GstPad * pad, GstPadProbeInfo * info, gpointer user_data)
{
  LibavExtState *state = user_data;

  (void) pad;
  (void) info;
  g_mutex_lock (&state->lock);
  /* Only the first buffer of a run sets the time; later ones must not move it, or the cost would
     shrink to that of the latest packet. */
  if (state->first_packet_us == 0)
    state->first_packet_us = g_get_monotonic_time ();
  g_mutex_unlock (&state->lock);
  return GST_PAD_PROBE_OK;
}

static GstPadProbeReturn
on_src_buffer (GstPad * pad, GstPadProbeInfo * info, gpointer user_data)
{
  LibavExtState *state = user_data;
  GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER (info);
  /* -1 means nothing to log, which keeps a genuine cost of 0 ms loggable. */
  glong cost_ms = -1;

  (void) pad;
  if (GST_BUFFER_FLAG_IS_SET (buffer, GST_BUFFER_FLAG_DELTA_UNIT))
    return GST_PAD_PROBE_OK;
  g_mutex_lock (&state->lock);
  /* Without a recorded packet there is no start time, so the line stays pending instead of being
     used up. A packet at 5000000 us and a frame at 5042700 us give 42 ms, as the division drops
     the remainder. */
  if (!state->cost_logged && state->first_packet_us != 0) {
    state->cost_logged = TRUE;
    cost_ms = (glong) ((g_get_monotonic_time () - state->first_packet_us)
        / 1000);
  }
  g_mutex_unlock (&state->lock);
  if (cost_ms >= 0)
    GST_WARNING_OBJECT (state->decoder,
        "KPI-TRACE: FIRST-VIDEO-FRAME decode cost %li ms", cost_ms);
  return GST_PAD_PROBE_OK;
}

static gboolean
is_libav_video_decoder (GstElement * element)
{
  GstElementFactory *factory = gst_element_get_factory (element);
  const gchar *name;
  GType decoder_type;

  if (factory == NULL)
    return FALSE;
  /* The avdec_ prefix is shared with libav's audio decoders, so the name alone is not enough and
     the class is checked as well. */
  name = GST_OBJECT_NAME (factory);
  if (name == NULL || strncmp (name, "avdec_", 6) != 0)
    return FALSE;
  /* Gives 0 while the class is not registered, and then no existing element can derive from it. */
  decoder_type = g_type_from_name ("GstVideoDecoder");
  return decoder_type != 0 && g_type_is_a (G_OBJECT_TYPE (element),
      decoder_type);
}

gboolean
mivo_libav_ext_attach (GstElement * element)
{
  LibavExtState *state;
  GstPad *sink, *src;

  g_return_val_if_fail (GST_IS_ELEMENT (element), FALSE);
  if (libav_ext_debug == NULL)
    GST_DEBUG_CATEGORY_INIT (libav_ext_debug, "libav_ext", 0,
        "additions to the libav video decoders");
  if (g_object_get_data (G_OBJECT (element), state_key) != NULL)
    return TRUE;
  if (!is_libav_video_decoder (element))
    return FALSE;

  sink = gst_element_get_static_pad (element, "sink");
  src = gst_element_get_static_pad (element, "src");
  if (sink == NULL || src == NULL) {
    if (sink != NULL)
      gst_object_unref (sink);
    if (src != NULL)
      gst_object_unref (src);
    return FALSE;
  }

  state = g_new0 (LibavExtState, 1);
  state->decoder = element;
  g_mutex_init (&state->lock);
  /* Stored before the callbacks are connected, since they receive this pointer. From here on the
     element frees the record through state_free. */
  g_object_set_data_full (G_OBJECT (element), state_key, state, state_free);

  /* the pads live as long as the decoder, so the state outlives them */
  g_signal_connect (src, "notify::caps", G_CALLBACK (on_src_caps), state);
  gst_pad_add_probe (sink, GST_PAD_PROBE_TYPE_BUFFER, on_sink_buffer, state,
      NULL);
  gst_pad_add_probe (src, GST_PAD_PROBE_TYPE_BUFFER, on_src_buffer, state,
      NULL);
  gst_object_unref (sink);
  gst_object_unref (src);
  GST_DEBUG_OBJECT (element, "libav additions attached");
  return TRUE;
}

static void
on_deep_element_added (GstBin * bin, GstBin * sub_bin, GstElement * element,
    gpointer user_data)
{
  (void) bin;
  (void) sub_bin;
  (void) user_data;
  /* Called for every element added, decoder or not; attach filters them, and its marker makes a
     repeated call for the same decoder harmless. */
  mivo_libav_ext_attach (element);
}

void
mivo_libav_ext_watch_bin (GstBin * bin)
{
  g_return_if_fail (GST_IS_BIN (bin));
  g_signal_connect (bin, "deep-element-added",
      G_CALLBACK (on_deep_element_added), NULL);
}
