// GstVdecH265: the H.265 decoder class. Length-prefixed input and hvcC codec
// data become start-code form while they are copied into the input pool.
#ifndef MIVO_GST_VDEC_H265_H
#define MIVO_GST_VDEC_H265_H

#include "gst_vdec_base.h"

#define GST_TYPE_VDEC_H265 (gst_vdec_h265_get_type())
#define GST_VDEC_H265(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_VDEC_H265, GstVdecH265))

struct GstVdecH265 {
  GstVdecBase parent;
  gboolean codec_data_parsed;  // input is length-prefixed from then on
  guint32 nal_length_size;     // 1 to 4
};

struct GstVdecH265Class {
  GstVdecBaseClass parent_class;
};

extern "C" {
GST_ELEMENT_BASE_API GType gst_vdec_h265_get_type(void);
}

#endif
