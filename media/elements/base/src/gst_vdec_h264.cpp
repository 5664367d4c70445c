// GstVdecH264: key-frame gate and slice gathering for byte-stream input.
#include "gst_vdec_h264.h"

#include <algorithm>
#include <cstring>

#include "codec_element_util.h"
#include "media_dfx.h"

// With GST_CAT_DEFAULT set to it, the GST_ logging macros below write to this category.
GST_DEBUG_CATEGORY_STATIC(gst_vdec_h264_debug_category);
#define GST_CAT_DEFAULT gst_vdec_h264_debug_category

namespace {
// Values of the low five bits of the NAL header: 0x65 & 0x1F is 5, 0x67 & 0x1F is 7. Types not
// listed, such as 1, take the default branches.
enum NalType : guint {
    NAL_IDR_SLICE = 5,
    NAL_SEI = 6,
    NAL_SPS = 7,
    NAL_PPS = 8,
};
constexpr guint kNalTypeMask = 0x1F;
constexpr guint8 kFirstMbBit = 0x80;  // first_mb_in_slice == 0: a picture starts
// A 0x01 byte, the NAL header and one byte of payload, which is what the slice code reads.
constexpr gsize kMinScanSize = 3;
}  // namespace

static GstStaticPadTemplate gst_sink_template = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-h264, alignment=(string) nal, stream-format=(string){ byte-stream }"));

// Also defines gst_vdec_h264_parent_class, through which finalize and change_state chain up.
G_DEFINE_TYPE(GstVdecH264, gst_vdec_h264, GST_TYPE_VDEC_BASE);

static void gst_vdec_h264_finalize(GObject *object);
static GstStateChangeReturn gst_vdec_h264_change_state(GstElement *element, GstStateChange transition);
static gboolean gst_vdec_h264_bypass_frame(GstVdecBase *base, GstVideoCodecFrame *frame);
static GstBuffer *gst_vdec_h264_handle_slice_buffer(GstVdecBase *base, GstBuffer *buffer, bool &ready, bool flush);
static void gst_vdec_h264_flush_cache_slice_buffer(GstVdecBase *base);

static void gst_vdec_h264_class_init(GstVdecH264Class *kclass)
{
    // The category has to be initialised before the first log call that uses it, so this stays at
    // the top.
    GST_DEBUG_CATEGORY_INIT(gst_vdec_h264_debug_category, "vdech264", 0, "h264 video decoder class");
    GObjectClass *gobject_class = G_OBJECT_CLASS(kclass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(kclass);
    GstVdecBaseClass *base_class = &kclass->parent_class;
    GST_DEBUG("Init h264 class");
    // The base class reaches the slice cache and the key-frame gate through these three hooks.
    base_class->handle_slice_buffer = gst_vdec_h264_handle_slice_buffer;
    base_class->flush_cache_slice_buffer = gst_vdec_h264_flush_cache_slice_buffer;
    base_class->bypass_frame = gst_vdec_h264_bypass_frame;
    element_class->change_state = gst_vdec_h264_change_state;
    gobject_class->finalize = gst_vdec_h264_finalize;
    gst_element_class_set_static_metadata(element_class, "Zoqa H.264 Video Decoder", "Codec/Decoder/Video/Hardware",
        "Decode H.264 video streams", "Mivora");
    gst_element_class_add_static_pad_template(element_class, &gst_sink_template);
}

static void gst_vdec_h264_init(GstVdecH264 *self)
{
    self->parent.compress_format = GST_AVC;
    self->slice_caching = FALSE;
    // TRUE makes the first SPS count as a plain header; an SPS is taken for a picture start only
    // when another header unit came before it with no slice between.
    self->last_was_slice = TRUE;
    self->cached_size = 0;
    self->cached_buffer = nullptr;
    g_mutex_init(&self->slice_lock);
}

// Takes slice_lock itself, and GMutex is not recursive, so it must not be called with the lock
// held. The pending bytes are discarded, and the state returns to that of a new element.
static void gst_vdec_h264_drop_cache(GstVdecH264 *self)
{
    g_mutex_lock(&self->slice_lock);
    gst_buffer_replace(&self->cached_buffer, nullptr);
    self->cached_size = 0;
    self->slice_caching = FALSE;
    self->last_was_slice = TRUE;
    g_mutex_unlock(&self->slice_lock);
}

static void gst_vdec_h264_finalize(GObject *object)
{
    GstVdecH264 *self = GST_VDEC_H264(object);
    GST_DEBUG_OBJECT(self, "Vdec H264 Finalize");
    gst_buffer_replace(&self->cached_buffer, nullptr);
    g_mutex_clear(&self->slice_lock);
    // Chaining up comes last because the parent's finalize ends the life of the instance.
    G_OBJECT_CLASS(gst_vdec_h264_parent_class)->finalize(object);
}

static GstStateChangeReturn gst_vdec_h264_change_state(GstElement *element, GstStateChange transition)
{
    GstVdecH264 *self = GST_VDEC_H264(element);
    // The parent goes first, the usual GStreamer order for downward transitions, so the cache is
    // dropped after the parent has handled the change.
    GstStateChangeReturn ret = GST_ELEMENT_CLASS(gst_vdec_h264_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY && self->cached_buffer != nullptr) {
        gst_vdec_h264_drop_cache(self);
    }
    return ret;
}

// Offset of the first NAL header (the byte after a 0x01 found at positions
// 0 to size - 3), or -1.
static gssize gst_vdec_h264_find_nal(const guint8 *data, gsize size)
{
    if (size < kMinScanSize) {
        return -1;
    }
    // The bound leaves two bytes after the match, so callers may read both data[header] and
    // data[header + 1]. For 00 00 00 01 67 42 the match is at 3 and the result is 4. The zeros
    // before the 0x01 are not checked, and later units in the buffer are not looked at.
    for (gsize pos = 0; pos + kMinScanSize <= size; ++pos) {
        if (data[pos] == 1) {
            return static_cast<gssize>(pos + 1);
        }
    }
    return -1;
}

// TRUE tells the caller to skip the frame. Until idr_frame is set, parameter sets, SEI and data
// without a recognisable header get through, while other non-IDR units are skipped. Once it is
// set, the gate stays open for as long as the flag does.
static gboolean gst_vdec_h264_bypass_frame(GstVdecBase *base, GstVideoCodecFrame *frame)
{
    GstVdecH264 *self = GST_VDEC_H264(base);
    if (base->idr_frame) {
        return FALSE;
    }
    GstMapInfo info = GST_MAP_INFO_INIT;
    CODEC_CHECK_RETURN(frame->input_buffer != nullptr && gst_buffer_map(frame->input_buffer, &info, GST_MAP_READ),
        FALSE);
    gssize header = gst_vdec_h264_find_nal(info.data, info.size);
    // The type is fetched before the unmap, after which info.data may no longer be read.
    guint type = header >= 0 ? (info.data[header] & kNalTypeMask) : 0;
    gst_buffer_unmap(frame->input_buffer, &info);
    if (header < 0) {
        return FALSE;
    }
    switch (type) {
        case NAL_IDR_SLICE:
            GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: recv IDR frame");
            base->idr_frame = TRUE;
            return FALSE;
        case NAL_SEI:
            GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: recv SEI frame");
            return FALSE;
        case NAL_SPS:
            // last_was_slice is maintained by gst_vdec_h264_handle_slice_buffer. FALSE here means
            // header units came in with no slice since, so this SPS is taken as the start of a key
            // picture and opens the gate.
            if (!self->last_was_slice) {
                GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: recv IDR frame which contains sps header");
                base->idr_frame = TRUE;
            } else {
                GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: recv SPS frame");
            }
            return FALSE;
        case NAL_PPS:
            GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: recv PPS frame");
            return FALSE;
        default:
            GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: bypass B/P frame");
            return TRUE;
    }
}

// Appends the mapped bytes to the cache; FALSE drops the input.
static gboolean gst_vdec_h264_cat_slice_buffer(GstVdecH264 *self, const GstMapInfo &input)
{
    if (self->cached_buffer != nullptr) {
        // The cache grows by moving to a new buffer: 100 cached bytes plus 50 new ones allocate
        // 150, and the first 100 are copied across.
        GstBuffer *grown = gst_buffer_new_allocate(nullptr, self->cached_size + input.size, nullptr);
        if (grown == nullptr) {
            g_critical("%s: assertion '%s' failed", G_STRFUNC, "grown != nullptr");
            GST_ERROR_OBJECT(self, "gst_buffer_extend fail");
            return FALSE;
        }
        GstMapInfo old_info = GST_MAP_INFO_INIT;
        GstMapInfo new_info = GST_MAP_INFO_INIT;
        if (!gst_buffer_map(self->cached_buffer, &old_info, GST_MAP_READ)) {
            GST_ERROR_OBJECT(self, "map buffer fail");
            GST_ERROR_OBJECT(self, "gst_buffer_extend fail");
            gst_buffer_unref(grown);
            return FALSE;
        }
        if (!gst_buffer_map(grown, &new_info, GST_MAP_WRITE)) {
            gst_buffer_unmap(self->cached_buffer, &old_info);
            GST_ERROR_OBJECT(self, "map buffer fail");
            GST_ERROR_OBJECT(self, "gst_buffer_extend fail");
            gst_buffer_unref(grown);
            return FALSE;
        }
        // The cached buffer can be larger than cached_size if an earlier append failed after
        // growing it, so the copy is limited to the counted bytes.
        memcpy(new_info.data, old_info.data, std::min<gsize>(self->cached_size, old_info.size));
        gst_buffer_unmap(grown, &new_info);
        gst_buffer_unmap(self->cached_buffer, &old_info);
        // The old buffer is released after its unmap and once the new one holds its contents; the
        // failure paths above release grown instead and keep the old cache.
        gst_buffer_unref(self->cached_buffer);
        self->cached_buffer = grown;
    } else {
        self->cached_buffer = gst_buffer_new_allocate(nullptr, input.size, nullptr);
        if (self->cached_buffer == nullptr) {
            GST_ERROR_OBJECT(self, "allocate buffer is nullptr");
            return FALSE;
        }
        self->cached_size = 0;
    }
    GstMapInfo cache_info = GST_MAP_INFO_INIT;
    if (!gst_buffer_map(self->cached_buffer, &cache_info, GST_MAP_WRITE)) {
        GST_ERROR_OBJECT(self, "map buffer fail");
        return FALSE;
    }
    if (self->cached_size + input.size > cache_info.size) {
        gst_buffer_unmap(self->cached_buffer, &cache_info);
        GST_ERROR_OBJECT(self, "memcpy_s fail");
        return FALSE;
    }
    memcpy(cache_info.data + self->cached_size, input.data, input.size);
    gst_buffer_unmap(self->cached_buffer, &cache_info);
    self->cached_size += static_cast<guint32>(input.size);
    return TRUE;
}

// Hands the cache's reference to the caller, or nullptr when there is none. Needs slice_lock held.
// slice_caching is left alone because the callers differ: a flush ends caching, a new picture
// carries on with it.
static GstBuffer *gst_vdec_h264_take_cache(GstVdecH264 *self)
{
    GstBuffer *picture = self->cached_buffer;
    self->cached_buffer = nullptr;
    if (picture != nullptr) {
        // Trims room left by an append that grew the buffer but did not fill it.
        gst_buffer_set_size(picture, self->cached_size);
    }
    self->cached_size = 0;
    return picture;
}

// Returns a reference the caller owns, with ready TRUE, or nullptr with ready FALSE while bytes
// are being gathered or the input cannot be mapped. From the start, SPS and PPS pass straight
// through, a first slice opens the cache and further slices of the picture join it. The next SPS
// releases that picture and is cached in its place; a PPS then releases the SPS, and the next
// first slice releases the PPS.
static GstBuffer *gst_vdec_h264_handle_slice_buffer(GstVdecBase *base, GstBuffer *buffer, bool &ready, bool flush)
{
    GstVdecH264 *self = GST_VDEC_H264(base);
    MIVO::Media::MediaTrace trace("VdecBase::SliceBuffer");
    g_mutex_lock(&self->slice_lock);
    ready = false;
    // A flush ignores buffer and gives out what is pending; ready is set even when the cache was
    // empty and the result is nullptr.
    if (flush) {
        GstBuffer *picture = gst_vdec_h264_take_cache(self);
        self->slice_caching = FALSE;
        ready = true;
        g_mutex_unlock(&self->slice_lock);
        return picture;
    }
    GstMapInfo info = GST_MAP_INFO_INIT;
    if (buffer == nullptr || !gst_buffer_map(buffer, &info, GST_MAP_READ)) {
        GST_ERROR_OBJECT(self, "map buffer fail");
        g_mutex_unlock(&self->slice_lock);
        return nullptr;
    }
    GstBuffer *result = nullptr;
    gboolean new_picture = FALSE;
    gboolean passed = FALSE;
    gssize header = gst_vdec_h264_find_nal(info.data, info.size);
    if (header >= 0) {
        guint type = info.data[header] & kNalTypeMask;
        // last_was_slice stays FALSE in this branch, so a run of SPS-led inputs is split into one
        // picture each.
        if (type == NAL_SPS && !self->last_was_slice) {
            GST_DEBUG_OBJECT(self, "continuous SPS header, which is regarded as I frame");
            new_picture = TRUE;
        } else if (type == NAL_SEI || type == NAL_PPS || type == NAL_SPS) {
            self->last_was_slice = FALSE;
            // While caching, a header unit ends the current picture; otherwise there is nothing to
            // close and the unit goes through as it is.
            new_picture = self->slice_caching;
            if (!self->slice_caching) {
                passed = TRUE;
            }
        } else {
            self->last_was_slice = TRUE;
            // first_mb_in_slice is the first field after the NAL header, and its Exp-Golomb code
            // for 0 is a single 1 bit. A byte of 0x88 therefore starts a picture, while 0x40
            // continues one.
            new_picture = (info.data[header + 1] & kFirstMbBit) != 0;
        }
    }
    if (passed) {
        ready = true;
        // The caller keeps its own reference to the input, so the returned one has to be an extra
        // reference.
        result = gst_buffer_ref(buffer);
    } else if (new_picture && self->slice_caching) {
        // The finished picture must be taken out before the append, or the new unit would be
        // joined to it. The append then finds no cache and starts one.
        result = gst_vdec_h264_take_cache(self);
        ready = true;
        (void)gst_vdec_h264_cat_slice_buffer(self, info);
    } else if (new_picture) {
        if (gst_vdec_h264_cat_slice_buffer(self, info)) {
            // Caching begins only if the bytes were stored; otherwise later slices would be
            // gathered without their first one.
            self->slice_caching = TRUE;
        }
    } else if (self->slice_caching) {
        (void)gst_vdec_h264_cat_slice_buffer(self, info);
    } else {
        // Nothing is being gathered and no picture starts here, for example a continuation slice
        // before any first slice, so the input is passed on unchanged.
        ready = true;
        result = gst_buffer_ref(buffer);
    }
    // The unmap waits until here because the appends above read from info.data.
    gst_buffer_unmap(buffer, &info);
    g_mutex_unlock(&self->slice_lock);
    return result;
}

// Discards the pending picture, whereas gst_vdec_h264_handle_slice_buffer with flush set returns
// it.
static void gst_vdec_h264_flush_cache_slice_buffer(GstVdecBase *base)
{
    gst_vdec_h264_drop_cache(GST_VDEC_H264(base));
}
