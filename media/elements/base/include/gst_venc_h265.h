// GstVencH265: the H.265 encoder class: source template, metadata and output
// caps over GstVencBase.
#ifndef MIVO_GST_VENC_H265_H
#define MIVO_GST_VENC_H265_H

#include "gst_venc_base.h"

#define GST_TYPE_VENC_H265 (gst_venc_h265_get_type())

struct GstVencH265 {
  GstVencBase parent;
};

struct GstVencH265Class {
  GstVencBaseClass parent_class;
};

extern "C" {
GST_ELEMENT_BASE_API GType gst_venc_h265_get_type(void);
}

#endif
