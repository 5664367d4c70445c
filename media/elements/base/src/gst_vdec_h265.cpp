// GstVdecH265: hvcC codec data and length-prefixed NAL units to start-code
// form. Every read and write is bounds-checked: the input comes from files.
#include "gst_vdec_h265.h"

#include <cstring>

#include "codec_element_util.h"

GST_DEBUG_CATEGORY_STATIC(gst_vdec_h265_debug_category);
#define GST_CAT_DEFAULT gst_vdec_h265_debug_category

namespace {
// One size check against these 23 bytes covers the reads at offsets 21 and 22, and the first array
// header starts right behind them.
constexpr gsize kHvccHeaderSize = 23;
constexpr gsize kHvccLengthSizeOffset = 21;
constexpr gsize kHvccArrayCountOffset = 22;
constexpr gsize kHvccArrayHeaderSize = 3;
constexpr gsize kHvccNalLengthSize = 2;
constexpr guint8 kStartCode[] = {0, 0, 0, 1};

// Each step shifts the earlier bytes up, so {0x01, 0x02} gives 0x0102, which is 258. Callers pass
// sizes from 1 to 4; a fifth byte would push the first one out of the 32-bit result.
guint32 ReadBigEndian(const guint8 *data, gsize size)
{
    guint32 value = 0;
    for (gsize i = 0; i < size; ++i) {
        value = (value << 8) | data[i];
    }
    return value;
}

// Writes a start code and `len` payload bytes at *written; FALSE when they
// do not fit.
gboolean AppendUnit(GstMapInfo &dst, gsize &written, const guint8 *payload, gsize len)
{
    // The tests run in this order so that no unsigned subtraction wraps: each one proves that the
    // next difference is not negative. With dst.size 10 and written 0, a payload of 6 fits exactly
    // and 7 is refused before anything is written.
    if (written > dst.size || dst.size - written < sizeof(kStartCode) || dst.size - written - sizeof(kStartCode) < len) {
        return FALSE;
    }
    memcpy(dst.data + written, kStartCode, sizeof(kStartCode));
    memcpy(dst.data + written + sizeof(kStartCode), payload, len);
    written += sizeof(kStartCode) + len;
    return TRUE;
}
}  // namespace

static GstStaticPadTemplate gst_sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-h265"));

G_DEFINE_TYPE(GstVdecH265, gst_vdec_h265, GST_TYPE_VDEC_BASE);

static gboolean gst_vdec_h265_parser(GstVdecBase *base, ParseMeta &meta);

static void gst_vdec_h265_class_init(GstVdecH265Class *kclass)
{
    GST_DEBUG_CATEGORY_INIT(gst_vdec_h265_debug_category, "vdech265", 0, "h265 video decoder class");
    GstElementClass *element_class = GST_ELEMENT_CLASS(kclass);
    GST_DEBUG("Init h265 class");
    kclass->parent_class.parser = gst_vdec_h265_parser;
    gst_element_class_set_static_metadata(element_class, "Zoqa H.265 Video Decoder", "Codec/Decoder/Video/Hardware",
        "Decode H.265 video streams", "Mivora");
    gst_element_class_add_static_pad_template(element_class, &gst_sink_template);
}

static void gst_vdec_h265_init(GstVdecH265 *self)
{
    self->parent.compress_format = GST_HEVC;
    self->codec_data_parsed = FALSE;
    self->nal_length_size = 0;
}

// Walks arrays, then the units in each array, and leaves all units back to back in dst. One array
// with a single 24-byte unit reads 23 + 3 + 2 + 24 = 52 bytes and writes 4 + 24 = 28.
static gboolean gst_vdec_h265_parser_codec_data(GstVdecH265 *self, ParseMeta &meta)
{
    const GstMapInfo &src = meta.src_info;
    CODEC_CHECK_RETURN(src.size >= kHvccHeaderSize, FALSE);
    // The low two bits hold the prefix size less one, so a byte of 0x0F gives 3 + 1 = 4. The NAL
    // parser uses this size for later frames.
    self->nal_length_size = (src.data[kHvccLengthSizeOffset] & 3) + 1;
    guint arrays = src.data[kHvccArrayCountOffset];
    gsize offset = kHvccHeaderSize;
    gsize written = 0;
    for (guint i = 0; i < arrays; ++i) {
        // offset never passes src.size, because it grows only by amounts already checked. That is
        // what keeps this subtraction from wrapping.
        CODEC_CHECK_RETURN(src.size - offset >= kHvccArrayHeaderSize, FALSE);
        // The unit count sits behind the first byte of the array header, which is skipped because
        // units of every kind are copied alike.
        guint count = ReadBigEndian(src.data + offset + 1, 2);
        offset += kHvccArrayHeaderSize;
        for (guint j = 0; j < count; ++j) {
            CODEC_CHECK_RETURN(src.size - offset >= kHvccNalLengthSize, FALSE);
            gsize len = ReadBigEndian(src.data + offset, kHvccNalLengthSize);
            GST_DEBUG_OBJECT(self, "src_offset %d len %d", static_cast<int>(offset + kHvccNalLengthSize),
                static_cast<int>(len));
            CODEC_CHECK_RETURN(src.size - offset - kHvccNalLengthSize >= len, FALSE);
            CODEC_CHECK_RETURN(AppendUnit(meta.dst_info, written, src.data + offset + kHvccNalLengthSize, len), FALSE);
            offset += kHvccNalLengthSize + len;
        }
    }
    meta.length = static_cast<uint32_t>(written);
    return TRUE;
}

// With a 4-byte prefix the output is as long as the input. A shorter prefix makes each unit grow,
// by 2 bytes for a 2-byte prefix, so dst may have to be larger than src. Empty input succeeds with
// length 0.
static gboolean gst_vdec_h265_parser_nalu(GstVdecH265 *self, ParseMeta &meta)
{
    const GstMapInfo &src = meta.src_info;
    gsize prefix = self->nal_length_size;
    // The size is 0 until codec data of at least 23 bytes has been read, and a prefix of 0 could
    // not delimit units.
    CODEC_CHECK_RETURN(prefix >= 1 && prefix <= 4, FALSE);
    gsize offset = 0;
    gsize written = 0;
    while (offset < src.size) {
        CODEC_CHECK_RETURN(src.size - offset >= prefix, FALSE);
        gsize len = ReadBigEndian(src.data + offset, prefix);
        CODEC_CHECK_RETURN(src.size - offset - prefix >= len, FALSE);
        CODEC_CHECK_RETURN(AppendUnit(meta.dst_info, written, src.data + offset + prefix, len), FALSE);
        offset += prefix + len;
    }
    meta.length = static_cast<uint32_t>(written);
    return TRUE;
}

// Serves streams that sent no codec data: their bytes pass through unchanged.
static gboolean gst_vdec_h265_copy_info(ParseMeta &meta)
{
    CODEC_CHECK_RETURN(meta.src_info.size <= meta.dst_info.size, FALSE);
    memcpy(meta.dst_info.data, meta.src_info.data, meta.src_info.size);
    meta.length = static_cast<uint32_t>(meta.src_info.size);
    return TRUE;
}

static gboolean gst_vdec_h265_parser(GstVdecBase *base, ParseMeta &meta)
{
    GstVdecH265 *self = GST_VDEC_H265(base);
    if (meta.is_codec_data) {
        gboolean ok = gst_vdec_h265_parser_codec_data(self, meta);
        self->codec_data_parsed = TRUE;
        return ok;
    }
    if (self->codec_data_parsed) {
        return gst_vdec_h265_parser_nalu(self, meta);
    }
    return gst_vdec_h265_copy_info(meta);
}
