/* Sizes and field offsets of the structures the series changes. Compiled
 * once against the patched headers and once against the unpatched copies;
 * the ABI test compares the two tables. */
#include <stddef.h>

#include <gst/app/gstappsrc.h>
#include <gst/base/gstbasesink.h>
#include <gst/base/gstbasesrc.h>
#include <gst/video/gstvideodecoder.h>

#define FIELD(type, field) offsetof (type, field)

/* Make sure each copy sees the header it should: the hooks take two slots of
 * the class padding. */
#ifdef ABI_UNPATCHED
G_STATIC_ASSERT (G_N_ELEMENTS (((GstBaseSinkClass *) 0)->_gst_reserved) == GST_PADDING_LARGE);
#else
G_STATIC_ASSERT (G_N_ELEMENTS (((GstBaseSinkClass *) 0)->_gst_reserved) == GST_PADDING_LARGE - 2);
G_STATIC_ASSERT (offsetof (GstBaseSinkClass, update_reach_time) ==
    offsetof (GstBaseSinkClass, render_list) + sizeof (gpointer));
#endif

const size_t ABI_LAYOUT_TABLE[] = {
  sizeof (GstBaseSink),
  FIELD (GstBaseSink, eos),
  FIELD (GstBaseSink, have_newsegment),
  FIELD (GstBaseSink, segment),
  FIELD (GstBaseSink, clock_id),
  FIELD (GstBaseSink, priv),
  sizeof (GstBaseSinkClass),
  FIELD (GstBaseSinkClass, get_caps),
  FIELD (GstBaseSinkClass, event),
  FIELD (GstBaseSinkClass, wait_event),
  FIELD (GstBaseSinkClass, prepare),
  FIELD (GstBaseSinkClass, preroll),
  FIELD (GstBaseSinkClass, render),
  FIELD (GstBaseSinkClass, render_list),
  sizeof (GstVideoDecoder),
  FIELD (GstVideoDecoder, input_segment),
  FIELD (GstVideoDecoder, output_segment),
  FIELD (GstVideoDecoder, priv),
  sizeof (GstVideoDecoderClass),
  FIELD (GstVideoDecoderClass, handle_frame),
  FIELD (GstVideoDecoderClass, transform_meta),
  FIELD (GstVideoDecoderClass, handle_missing_data),
  /* the reconnection time-out and the data-source mode live in private
   * state: the public structures stay as they are */
  sizeof (GstBaseSrc),
  FIELD (GstBaseSrc, live_lock),
  FIELD (GstBaseSrc, segment),
  FIELD (GstBaseSrc, running),
  FIELD (GstBaseSrc, priv),
  sizeof (GstBaseSrcClass),
  FIELD (GstBaseSrcClass, create),
  FIELD (GstBaseSrcClass, alloc),
  FIELD (GstBaseSrcClass, fill),
  sizeof (GstAppSrc),
  FIELD (GstAppSrc, priv),
  sizeof (GstAppSrcClass),
  FIELD (GstAppSrcClass, seek_data),
  FIELD (GstAppSrcClass, push_sample),
};
const size_t ABI_LAYOUT_COUNT = sizeof (ABI_LAYOUT_TABLE) / sizeof (ABI_LAYOUT_TABLE[0]);
