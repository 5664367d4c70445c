// "codecbin": the core of the codec engine's pipeline. The engine names the
// coder (a factory name), hands in a source and a sink and says whether a
// converter or a parser is needed; at the first READY to PAUSED the bin puts
// them into itself, links
//   source -> [source converter | parser] -> coder -> [sink converter] -> sink
// and passes the hardware video coders their settings. It has no pads.
#ifndef MIVO_MEDIA_GST_CODEC_BIN_H
#define MIVO_MEDIA_GST_CODEC_BIN_H

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_CODEC_BIN (gst_codec_bin_get_type())
#define GST_CODEC_BIN(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_CODEC_BIN, GstCodecBin))
#define GST_IS_CODEC_BIN(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_CODEC_BIN))
#define GST_TYPE_CODEC_BIN_TYPE (gst_codec_bin_type_get_type())

typedef enum {
    CODEC_BIN_TYPE_VIDEO_ENCODER = 0,
    CODEC_BIN_TYPE_VIDEO_DECODER = 1,
    CODEC_BIN_TYPE_AUDIO_ENCODER = 2,
    CODEC_BIN_TYPE_AUDIO_DECODER = 3,
    CODEC_BIN_TYPE_UNKNOWN = -1,
} CodecBinType;

typedef struct _GstCodecBin GstCodecBin;
typedef struct _GstCodecBinClass GstCodecBinClass;

struct _GstCodecBin {
    GstBin parent;
    // Given by "src" and "sink"; no reference until the bin adds them.
    GstElement *src;
    GstElement *sink;
    // Made by the bin. The bin keeps one reference of its own to each, also
    // to a coder that never got into the chain.
    GstElement *parser;
    GstElement *src_convert;
    GstElement *coder;
    GstElement *sink_convert;
    CodecBinType type;
    gboolean is_start;  // the chain has been built and linked
    gboolean use_software;
    gchar *coder_name;
    gboolean need_src_convert;
    gboolean need_sink_convert;
    gboolean need_parser;
    gboolean is_input_surface;
    gboolean is_output_surface;
    // Encoder values; −1 means never set.
    gint bitrate_mode;
    gint codec_quality;
    gint i_frame_interval;
    gint codec_profile;
    guint bitrate;
};

struct _GstCodecBinClass {
    GstBinClass parent_class;
};

GType gst_codec_bin_get_type(void);
GType gst_codec_bin_type_get_type(void);

G_END_DECLS

#endif
