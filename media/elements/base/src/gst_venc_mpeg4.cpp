// GstVencMpeg4: MPEG-4 part 2 elementary stream output caps.
#include "gst_venc_mpeg4.h"

static GstStaticPadTemplate gst_src_template = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/mpeg, mpegversion=(int) 4, systemstream=(boolean) false, "
                    "width=(int) [1,MAX], height=(int) [1,MAX]"));

G_DEFINE_TYPE(GstVencMpeg4, gst_venc_mpeg4, GST_TYPE_VENC_BASE);

// "video/mpeg" covers several MPEG versions and also multiplexed streams, so version 4 and
// `systemstream` FALSE are what tell downstream this is a bare part 2 stream. Both must agree with
// the pad template.
static GstCaps *gst_venc_mpeg4_get_caps(GstVencBase *self, GstVideoCodecState *state)
{
    (void)state;
    g_return_val_if_fail(self != nullptr, nullptr);
    return gst_caps_new_simple("video/mpeg", "mpegversion", G_TYPE_INT, 4, "systemstream", G_TYPE_BOOLEAN, FALSE,
        "width", G_TYPE_INT, self->width, "height", G_TYPE_INT, self->height, nullptr);
}

static void gst_venc_mpeg4_class_init(GstVencMpeg4Class *kclass)
{
    GstElementClass *element_class = GST_ELEMENT_CLASS(kclass);
    GST_DEBUG("Init mpeg4 class");
    // Each GObject class has its own copy of the parent class structure, so filling this slot
    // leaves sibling encoders with their own functions.
    kclass->parent_class.get_caps = gst_venc_mpeg4_get_caps;
    gst_element_class_set_static_metadata(element_class, "Zoqa MPEG-4 Video Encoder", "Codec/Encoder/Video/Hardware",
        "Encode MPEG-4 video streams", "Mivora");
    gst_element_class_add_static_pad_template(element_class, &gst_src_template);
}

static void gst_venc_mpeg4_init(GstVencMpeg4 *self)
{
    (void)self;
}
