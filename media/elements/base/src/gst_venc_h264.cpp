// GstVencH264: byte-stream H.264 output caps.
#include "gst_venc_h264.h"

static GstStaticPadTemplate gst_src_template = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-h264, alignment=(string) nal, stream-format=(string){ byte-stream }, "
                    "width=(int) [1,MAX], height=(int) [1,MAX]"));

G_DEFINE_TYPE(GstVencH264, gst_venc_h264, GST_TYPE_VENC_BASE);

// Returns a new caps reference, which the caller owns. The size comes from the base object's
// fields at the time of the call, not from `state`, so width and height must be set before this
// runs.
static GstCaps *gst_venc_h264_get_caps(GstVencBase *self, GstVideoCodecState *state)
{
    (void)state;
    g_return_val_if_fail(self != nullptr, nullptr);
    return gst_caps_new_simple("video/x-h264", "stream-format", G_TYPE_STRING, "byte-stream", "width", G_TYPE_INT,
        self->width, "height", G_TYPE_INT, self->height, nullptr);
}

static void gst_venc_h264_class_init(GstVencH264Class *kclass)
{
    GstElementClass *element_class = GST_ELEMENT_CLASS(kclass);
    GST_DEBUG("Init h264 class");
    kclass->parent_class.get_caps = gst_venc_h264_get_caps;
    gst_element_class_set_static_metadata(element_class, "Zoqa H.264 Video Encoder", "Codec/Encoder/Video/Hardware",
        "Encode H.264 video streams", "Mivora");
    gst_element_class_add_static_pad_template(element_class, &gst_src_template);
}

static void gst_venc_h264_init(GstVencH264 *self)
{
    // GObject runs the parent's instance init before this one, so the value set here replaces
    // whatever the base left in the field.
    self->parent.compress_format = GST_AVC;
}
