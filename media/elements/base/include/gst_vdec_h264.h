// GstVdecH264: the H.264 decoder class. In the player scene it drops frames
// until the first key frame and gathers the slices of a picture into one
// buffer.
#ifndef MIVO_GST_VDEC_H264_H
#define MIVO_GST_VDEC_H264_H

#include "gst_vdec_base.h"

#define GST_TYPE_VDEC_H264 (gst_vdec_h264_get_type())
#define GST_VDEC_H264(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_VDEC_H264, GstVdecH264))

struct GstVdecH264 {
  GstVdecBase parent;
  gboolean slice_caching;
  gboolean last_was_slice;
  guint32 cached_size;
  GstBuffer *cached_buffer;
  GMutex slice_lock;  // guards the four fields above
};

struct GstVdecH264Class {
  GstVdecBaseClass parent_class;
};

extern "C" {
GST_ELEMENT_BASE_API GType gst_vdec_h264_get_type(void);
}

#endif
