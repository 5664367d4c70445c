// GstVencH264: the H.264 encoder class: source template, metadata and output
// caps over GstVencBase.
#ifndef MIVO_GST_VENC_H264_H
#define MIVO_GST_VENC_H264_H

#include "gst_venc_base.h"

#define GST_TYPE_VENC_H264 (gst_venc_h264_get_type())

struct GstVencH264 {
  GstVencBase parent;
};

struct GstVencH264Class {
  GstVencBaseClass parent_class;
};

extern "C" {
GST_ELEMENT_BASE_API GType gst_venc_h264_get_type(void);
}

#endif
