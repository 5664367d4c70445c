// GstVencMpeg4: the MPEG-4 encoder class: source template, metadata and output
// caps over GstVencBase.
#ifndef MIVO_GST_VENC_MPEG4_H
#define MIVO_GST_VENC_MPEG4_H

#include "gst_venc_base.h"

#define GST_TYPE_VENC_MPEG4 (gst_venc_mpeg4_get_type())

struct GstVencMpeg4 {
  GstVencBase parent;
};

struct GstVencMpeg4Class {
  GstVencBaseClass parent_class;
};

extern "C" {
GST_ELEMENT_BASE_API GType gst_venc_mpeg4_get_type(void);
}

#endif
