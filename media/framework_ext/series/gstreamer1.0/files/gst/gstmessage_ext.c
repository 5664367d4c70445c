/* Platform element messages posted by multiqueue, decodebin, qtdemux and the
 * video decoders. The engine tells them apart by structure name; the field
 * types are fixed because the parsers use the typed getters. */

#ifdef HAVE_CONFIG_H
#include "config.h"
#endif

/* The warnings of these parsers carry their own log domain. */
#undef G_LOG_DOMAIN
#define G_LOG_DOMAIN "Gstreamer"

#include "gst_private.h"
#include "gstmessage.h"
#include "gstsegment.h"
#include "gsterror.h"

/* The additions take values upstream leaves free; fail the build if a
 * rebase onto newer sources ever makes them collide. */
G_STATIC_ASSERT (GST_RESOURCE_ERROR_NOT_AUTHORIZED == 15);
G_STATIC_ASSERT (GST_RESOURCE_ERROR_TIME_OUT == 16);
G_STATIC_ASSERT (GST_RESOURCE_ERROR_NUM_ERRORS == 17);
G_STATIC_ASSERT (GST_SEEK_FLAG_INSTANT_RATE_CHANGE < GST_SEEK_FLAG_FIRST_FRAME);
G_STATIC_ASSERT (GST_SEEK_FLAG_FIRST_FRAME == 0x800);
G_STATIC_ASSERT ((GstSegmentFlags) GST_SEGMENT_FLAG_FIRST_FRAME == 0x800);

static GstMessage *
new_element_message (GstObject * src, GstStructure * structure)
{
  if (structure == NULL)
    return NULL;
  return gst_message_new_custom (GST_MESSAGE_ELEMENT, src, structure);
}

GstMessage *
gst_message_new_buffering_time (GstObject * src, gint64 buffering_time,
    guint mq_num_id)
{
  return new_element_message (src,
      gst_structure_new ("message-buffering-time",
          "buffering-time", G_TYPE_INT64, buffering_time,
          "mq-num-id", G_TYPE_UINT, mq_num_id, NULL));
}

void
gst_message_parse_buffering_time (GstMessage * message, gint64 * buffering_time,
    guint * mq_num_id)
{
  const GstStructure *structure;

  g_return_if_fail (GST_MESSAGE_TYPE (message) == GST_MESSAGE_ELEMENT);
  structure = gst_message_get_structure (message);
  if (buffering_time != NULL)
    gst_structure_get_int64 (structure, "buffering-time", buffering_time);
  if (mq_num_id != NULL)
    gst_structure_get_uint (structure, "mq-num-id", mq_num_id);
}

GstMessage *
gst_message_new_mq_num_use_buffering (GstObject * src,
    guint mq_num_use_buffering)
{
  return new_element_message (src,
      gst_structure_new ("message-mq-num-use-buffering",
          "mq_num_use_buffering", G_TYPE_UINT, mq_num_use_buffering, NULL));
}

void
gst_message_parse_mq_num_use_buffering (GstMessage * message,
    guint * mq_num_use_buffering)
{
  g_return_if_fail (GST_MESSAGE_TYPE (message) == GST_MESSAGE_ELEMENT);
  if (mq_num_use_buffering != NULL)
    gst_structure_get_uint (gst_message_get_structure (message),
        "mq_num_use_buffering", mq_num_use_buffering);
}

GstMessage *
gst_message_new_resolution_changed (GstObject * src, gint width, gint height)
{
  return new_element_message (src,
      gst_structure_new ("resolution-changed",
          "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, NULL));
}

void
gst_message_parse_resulution_changed (GstMessage * message, gint * width,
    gint * height)
{
  const GstStructure *structure;

  g_return_if_fail (GST_MESSAGE_TYPE (message) == GST_MESSAGE_ELEMENT);
  if (width == NULL || height == NULL)
    return;
  structure = gst_message_get_structure (message);
  gst_structure_get_int (structure, "width", width);
  gst_structure_get_int (structure, "height", height);
}

GstMessage *
gst_message_new_video_rotation (GstObject * src, const gchar * rotation)
{
  return new_element_message (src,
      gst_structure_new ("video-rotation",
          "rotation", G_TYPE_STRING, rotation, NULL));
}

void
gst_message_parse_video_rotation (GstMessage * message,
    const gchar ** rotation)
{
  g_return_if_fail (GST_MESSAGE_TYPE (message) == GST_MESSAGE_ELEMENT);
  /* Unchecked, a caller that passes no out pointer would crash here. */
  g_return_if_fail (rotation != NULL);
  *rotation = gst_structure_get_string (gst_message_get_structure (message),
      "rotation");
}
