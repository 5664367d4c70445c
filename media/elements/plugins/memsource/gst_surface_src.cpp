/*
 * Turns frames queued on a surface into a GStreamer video stream. Going to READY creates or adopts
 * the consumer surface and builds a pool on it, and going to PAUSED gives the surface its default
 * frame size. Negotiation then sizes that pool and puts it in the allocation query, so buffers
 * reach fill already holding their frame; fill only dumps them on request and looks for the
 * end-of-stream flag. A surface of the application's own must be set before READY, while the
 * properties passed on to the pool can be set only after it. Going back to NULL releases all of
 * this.
 */
#include "gst_surface_src.h"

#include <gst/video/video.h>

#include <string>

#include "buffer_source_dump.h"
#include "codec_element_util.h"
#include "gst_consumer_surface_allocator.h"
#include "gst_consumer_surface_pool.h"

GST_DEBUG_CATEGORY_STATIC(gst_surface_src_debug_category);
#define GST_CAT_DEFAULT gst_surface_src_debug_category

namespace {
// Asked of the surface on the way to READY. Negotiation reads the size back from the surface
// instead of using this constant, so the pool follows the queue as it really is.
constexpr guint kQueueSize = 4;
// The frame size given to the surface when no caps are set by the change to PAUSED.
constexpr gint kDefaultWidth = 1920;
constexpr gint kDefaultHeight = 1080;
constexpr guint kDefaultStride = 8;
}

// GStreamer 1.20's raw video formats (1.22 adds NV12_10BE_8L128, NV12_8L128
// and NV12_16L32S).
#define SURFACE_SRC_VIDEO_FORMATS                                                                            \
    "{ ABGR64_LE, BGRA64_LE, AYUV64, ARGB64_LE, ARGB64, RGBA64_LE, ABGR64_BE, BGRA64_BE, ARGB64_BE, "        \
    "RGBA64_BE, GBRA_12LE, GBRA_12BE, Y412_LE, Y412_BE, A444_10LE, GBRA_10LE, A444_10BE, GBRA_10BE, "         \
    "A422_10LE, A422_10BE, A420_10LE, A420_10BE, RGB10A2_LE, BGR10A2_LE, Y410, GBRA, ABGR, VUYA, BGRA, "     \
    "AYUV, ARGB, RGBA, A420, AV12, Y444_16LE, Y444_16BE, v216, P016_LE, P016_BE, Y444_12LE, GBR_12LE, "      \
    "Y444_12BE, GBR_12BE, I422_12LE, I422_12BE, Y212_LE, Y212_BE, I420_12LE, I420_12BE, P012_LE, P012_BE, " \
    "Y444_10LE, GBR_10LE, Y444_10BE, GBR_10BE, r210, I422_10LE, I422_10BE, NV16_10LE32, Y210, v210, UYVP, " \
    "I420_10LE, I420_10BE, P010_10LE, NV12_10LE32, NV12_10LE40, P010_10BE, Y444, RGBP, GBR, BGRP, NV24, "   \
    "xBGR, BGRx, xRGB, RGBx, BGR, IYU2, v308, RGB, Y42B, NV61, NV16, VYUY, UYVY, YVYU, YUY2, I420, YV12, "   \
    "NV21, NV12, NV12_64Z32, NV12_4L4, NV12_32L32, Y41B, IYU1, YVU9, YUV9, RGB16, BGR16, RGB15, BGR15, "     \
    "RGB8P, GRAY16_LE, GRAY16_BE, GRAY10_LE32, GRAY8 }"

static GstStaticPadTemplate gst_src_template = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE(SURFACE_SRC_VIDEO_FORMATS)));

// The surface and its stride are kept in this element. The last four are write-only here and go
// straight to the pool.
enum {
    // GObject reserves property id 0, so the real ids start at 1.
    PROP_0,
    PROP_SURFACE,
    PROP_SURFACE_STRIDE,
    PROP_SUSPEND,
    PROP_REPEAT,
    PROP_MAX_FRAME_RATE,
    PROP_NOTIFY_EOS,
};

G_DEFINE_TYPE(GstSurfaceSrc, gst_surface_src, GST_TYPE_MEM_SRC);

static void gst_surface_src_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec);
static void gst_surface_src_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec);
static void gst_surface_src_finalize(GObject *object);
static GstStateChangeReturn gst_surface_src_change_state(GstElement *element, GstStateChange transition);
static gboolean gst_surface_src_send_event(GstElement *element, GstEvent *event);
static gboolean gst_surface_src_decide_allocation(GstBaseSrc *basesrc, GstQuery *query);
static GstFlowReturn gst_surface_src_fill(GstBaseSrc *src, guint64 offset, guint size, GstBuffer *buf);
static GstBufferPool *gst_surface_src_create_pool(GstMemSrc *memsrc);

static void gst_surface_src_class_init(GstSurfaceSrcClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstBaseSrcClass *base_src_class = GST_BASE_SRC_CLASS(klass);
    GstMemSrcClass *mem_src_class = GST_MEM_SRC_CLASS(klass);
    GST_DEBUG_CATEGORY_INIT(gst_surface_src_debug_category, "surfacepoolsrc", 0, "surface pool src base class");

    gobject_class->set_property = gst_surface_src_set_property;
    gobject_class->get_property = gst_surface_src_get_property;
    gobject_class->finalize = gst_surface_src_finalize;
    // Writing and reading deal in different types: a write expects an IConsumerSurface pointer,
    // while a read returns the Surface of the producer end. A pointer property carries no type, so
    // nothing checks what the caller passes or casts to.
    g_object_class_install_property(gobject_class, PROP_SURFACE,
        g_param_spec_pointer("surface", "Surface", "Surface for buffer",
            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(gobject_class, PROP_SURFACE_STRIDE,
        g_param_spec_uint("surface-stride", "surface stride", "surface buffer stride", 0, G_MAXINT32,
            kDefaultStride, static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    // The values live in the pool, and the element keeps no copy that it could return on a read.
    const GParamFlags writeOnly = static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(gobject_class, PROP_SUSPEND,
        g_param_spec_boolean("suspend", "Suspend surface", "Suspend surface", FALSE, writeOnly));
    g_object_class_install_property(gobject_class, PROP_REPEAT,
        g_param_spec_uint("repeat", "Repeat frame", "Repeat previous frame after given milliseconds",
            0, G_MAXUINT32, 0, writeOnly));
    g_object_class_install_property(gobject_class, PROP_MAX_FRAME_RATE,
        g_param_spec_uint("max-framerate", "Max frame rate", "Max frame rate", 0, G_MAXUINT32, 0, writeOnly));
    g_object_class_install_property(gobject_class, PROP_NOTIFY_EOS,
        g_param_spec_boolean("notify-eos", "notify eos", "Need notify eos", FALSE, writeOnly));

    gst_element_class_set_static_metadata(element_class, "surface mem source", "Source/Surface/Pool",
        "Retrieve frame from surface buffer queue with raw data", "Mivora");
    gst_element_class_add_static_pad_template(element_class, &gst_src_template);

    element_class->change_state = gst_surface_src_change_state;
    element_class->send_event = gst_surface_src_send_event;
    base_src_class->fill = gst_surface_src_fill;
    base_src_class->decide_allocation = gst_surface_src_decide_allocation;
    // Installed as a class method and called through the class, so a subclass can supply another
    // pool and keep the rest of the setup.
    mem_src_class->create_pool = gst_surface_src_create_pool;
}

static void gst_surface_src_init(GstSurfaceSrc *surfacesrc)
{
    GST_DEBUG_OBJECT(surfacesrc, "Init, id = %d", static_cast<int>(gst_codec_instance_id(surfacesrc)));
    // The instance is zeroed C memory, so the smart pointers are constructed in place. Finalize
    // has to run their destructors by hand, since GObject frees the memory without doing so.
    new (&surfacesrc->consumerSurface) MIVO::sptr<MIVO::IConsumerSurface>();
    new (&surfacesrc->producerSurface) MIVO::sptr<MIVO::Surface>();
    surfacesrc->pool = nullptr;
    surfacesrc->stride = kDefaultStride;
    // Becomes TRUE at the first allocation decision and FALSE again on the way to NULL. Until then
    // a flush has nothing to act on and is swallowed.
    surfacesrc->need_flush = FALSE;
    surfacesrc->flushing = FALSE;
    surfacesrc->dump_file = nullptr;
    // Read once for the life of the element, so the check on each frame in fill is a plain flag
    // test.
    surfacesrc->dump_enabled = gst_buffer_source_dump_enabled(GST_CAT_DEFAULT) ? TRUE : FALSE;
}

// Covers an element released with its surfaces, pool or dump file still in place. After a regular
// change to NULL these are empty already, and only the destructors have work left.
static void gst_surface_src_finalize(GObject *object)
{
    GstSurfaceSrc *surfacesrc = GST_SURFACE_SRC(object);
    if (surfacesrc->pool != nullptr) {
        gst_object_unref(surfacesrc->pool);
        surfacesrc->pool = nullptr;
    }
    surfacesrc->consumerSurface.~sptr();
    surfacesrc->producerSurface.~sptr();
    if (surfacesrc->dump_file != nullptr) {
        (void)fclose(surfacesrc->dump_file);
        surfacesrc->dump_file = nullptr;
    }
    G_OBJECT_CLASS(gst_surface_src_parent_class)->finalize(object);
}

static GstBufferPool *gst_surface_src_create_pool(GstMemSrc *memsrc)
{
    (void)memsrc;
    return gst_consumer_surface_pool_new();
}

// Accepts a surface only while none is present, so it can be replaced only after the change to
// NULL has cleared the old one. The producer end is derived here because readers of the property
// need it.
static void gst_surface_src_set_surface(GstSurfaceSrc *surfacesrc, gpointer pointer)
{
    GST_DEBUG_OBJECT(surfacesrc, "gst_surface_src_set_property: PROP_SURFACE");
    if (surfacesrc->consumerSurface != nullptr) {
        GST_ERROR_OBJECT(surfacesrc, "consumerSurface exists before set, set surface fail");
        return;
    }
    auto surface = static_cast<MIVO::IConsumerSurface *>(pointer);
    g_return_if_fail(surface != nullptr);
    MIVO::sptr<MIVO::IConsumerSurface> consumerSurface = surface;
    MIVO::sptr<MIVO::IBufferProducer> producer = consumerSurface->GetProducer();
    g_return_if_fail(producer != nullptr);
    MIVO::sptr<MIVO::Surface> producerSurface = MIVO::Surface::CreateSurfaceAsProducer(producer);
    g_return_if_fail(producerSurface != nullptr);
    GST_DEBUG_OBJECT(surfacesrc, "create producer surface end");
    // Stored together and only after each step has succeeded. A failure leaves both empty, and the
    // change to READY then creates a surface of its own.
    surfacesrc->consumerSurface = consumerSurface;
    surfacesrc->producerSurface = producerSurface;
}

static void gst_surface_src_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
    GstSurfaceSrc *src = GST_SURFACE_SRC(object);
    g_return_if_fail(src != nullptr && value != nullptr);
    switch (prop_id) {
        case PROP_SURFACE:
            gst_surface_src_set_surface(src, g_value_get_pointer(value));
            return;
        case PROP_SURFACE_STRIDE:
            src->stride = g_value_get_uint(value);
            return;
        case PROP_SUSPEND:
        case PROP_REPEAT:
        case PROP_MAX_FRAME_RATE:
        case PROP_NOTIFY_EOS:
            // Only the pool acts on these; it exists from the change to ready.
            g_return_if_fail(src->pool != nullptr);
            // Forwarded under the name it has on this element, so the pool must have a property
            // with the same name and a matching type.
            g_object_set_property(G_OBJECT(src->pool), g_param_spec_get_name(pspec), value);
            return;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            return;
    }
}

static void gst_surface_src_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
    GstSurfaceSrc *src = GST_SURFACE_SRC(object);
    g_return_if_fail(src != nullptr && value != nullptr);
    switch (prop_id) {
        // Gives null until a surface was set or the element has reached READY.
        case PROP_SURFACE:
            // The reader takes its own reference.
            g_value_set_pointer(value, src->producerSurface.GetRefPtr());
            break;
        case PROP_SURFACE_STRIDE:
            g_value_set_uint(value, src->stride);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            break;
    }
}

// Makes sure both ends of a surface exist: one set by the application is kept, otherwise a new
// pair is made and stored only when complete. The queue size is applied in both cases.
static gboolean gst_surface_src_create_surface(GstSurfaceSrc *surfacesrc)
{
    if (surfacesrc->consumerSurface == nullptr) {
        GST_DEBUG_OBJECT(surfacesrc, "consumer surface is empty create surface");
        MIVO::sptr<MIVO::IConsumerSurface> consumerSurface = MIVO::IConsumerSurface::Create("noname");
        g_return_val_if_fail(consumerSurface != nullptr, FALSE);
        MIVO::sptr<MIVO::IBufferProducer> producer = consumerSurface->GetProducer();
        g_return_val_if_fail(producer != nullptr, FALSE);
        MIVO::sptr<MIVO::Surface> producerSurface = MIVO::Surface::CreateSurfaceAsProducer(producer);
        g_return_val_if_fail(producerSurface != nullptr, FALSE);
        surfacesrc->consumerSurface = consumerSurface;
        surfacesrc->producerSurface = producerSurface;
    } else {
        GST_DEBUG_OBJECT(surfacesrc, "consumer surface already set");
    }
    if (!MIVO::GSErrorIsOk(surfacesrc->consumerSurface->SetQueueSize(kQueueSize))) {
        // Not fatal: negotiation asks the surface for its actual queue size, so the pool still
        // gets a matching count.
        GST_WARNING_OBJECT(surfacesrc, "set queue size fail");
    }
    GST_DEBUG_OBJECT(surfacesrc, "create surface");
    return TRUE;
}

// Builds the pool and its allocator on the same consumer surface, which must exist by now. The
// pool is stored on the element only after the last check, so a failure leaves the field as it
// was.
static gboolean gst_surface_src_init_pool(GstSurfaceSrc *surfacesrc)
{
    GstMemSrcClass *memsrcclass = GST_MEM_SRC_GET_CLASS(surfacesrc);
    g_return_val_if_fail(memsrcclass != nullptr && memsrcclass->create_pool != nullptr, FALSE);
    GstBufferPool *pool = memsrcclass->create_pool(GST_MEM_SRC(surfacesrc));
    g_return_val_if_fail(pool != nullptr, FALSE);
    GstAllocator *allocator = gst_consumer_surface_allocator_new();
    if (allocator == nullptr) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "allocator != nullptr");
        gst_object_unref(pool);
        return FALSE;
    }
    // Pool and allocator get the same surface, so the buffers the pool manages are backed by the
    // queue it reads from.
    gst_consumer_surface_pool_set_surface(pool, surfacesrc->consumerSurface);
    gst_consumer_surface_allocator_set_surface(allocator, surfacesrc->consumerSurface);
    // get_config returns a copy that the caller owns, and set_config takes it over again, so it is
    // not freed here in either outcome.
    GstStructure *config = gst_buffer_pool_get_config(pool);
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    gst_buffer_pool_config_set_allocator(config, allocator, &params);
    // Refused for want of caps, but stored: the allocator stays attached.
    if (gst_buffer_pool_set_config(pool, config)) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "gst_buffer_pool_set_config(pool, config) != TRUE");
        gst_object_unref(allocator);
        gst_object_unref(pool);
        return FALSE;
    }
    surfacesrc->pool = pool;
    GST_DEBUG_OBJECT(surfacesrc, "create surface pool");
    // The stored config holds its own reference to the allocator, so the local one can go.
    gst_object_unref(allocator);
    return TRUE;
}

// Gives the surface its frame size before streaming starts, as strings in its user data and as its
// default buffer size. A failed call is logged and does not stop the state change.
static void gst_surface_src_init_surface(GstSurfaceSrc *src)
{
    g_return_if_fail(src != nullptr && src->consumerSurface != nullptr);
    GstMemSrc *memsrc = GST_MEM_SRC(src);
    gint width = kDefaultWidth;
    gint height = kDefaultHeight;
    // The object lock is held through the parsing, so the caps cannot be replaced and freed
    // halfway.
    GST_OBJECT_LOCK(memsrc);
    if (memsrc->caps != nullptr) {
        GstVideoInfo info;
        gst_video_info_init(&info);
        (void)gst_video_info_from_caps(&info, memsrc->caps);
        // Caps replace both defaults together: 1280x720 caps store "1280" and "720", and 1920x1080
        // plays no part.
        width = GST_VIDEO_INFO_WIDTH(&info);
        height = GST_VIDEO_INFO_HEIGHT(&info);
    }
    GST_OBJECT_UNLOCK(memsrc);
    if (width <= 0 || height <= 0) {
        GST_ERROR_OBJECT(src, "width or height is not greater than 0, height: %d, width: %d", height, width);
    }
    if (!MIVO::GSErrorIsOk(src->consumerSurface->SetUserData("video_width", std::to_string(width)))) {
        GST_ERROR_OBJECT(src, "Set video width fail");
    }
    if (!MIVO::GSErrorIsOk(src->consumerSurface->SetUserData("video_height", std::to_string(height)))) {
        GST_ERROR_OBJECT(src, "Set video height fail");
    }
    if (!MIVO::GSErrorIsOk(src->consumerSurface->SetUserData("surface_size", "1048576"))) {
        GST_ERROR_OBJECT(src, "Set surface size fail");
    }
    if (!MIVO::GSErrorIsOk(src->consumerSurface->SetDefaultWidthAndHeight(width, height))) {
        GST_ERROR_OBJECT(src, "Set default width and height fail");
    }
}

// Brings the element back to its state before READY, so the next start builds a new surface and
// pool. This also drops a surface set by the application, which has to set one again before that
// start.
static void gst_surface_src_destroy(GstSurfaceSrc *surfacesrc)
{
    if (surfacesrc->pool != nullptr) {
        gst_object_unref(surfacesrc->pool);
        surfacesrc->pool = nullptr;
    }
    surfacesrc->consumerSurface = nullptr;
    surfacesrc->producerSurface = nullptr;
    if (surfacesrc->dump_file != nullptr) {
        (void)fclose(surfacesrc->dump_file);
        surfacesrc->dump_file = nullptr;
    }
    GST_OBJECT_LOCK(surfacesrc);
    // The next run starts without negotiated buffers, so flushes are swallowed again until it has
    // negotiated.
    surfacesrc->need_flush = FALSE;
    GST_OBJECT_UNLOCK(surfacesrc);
}

static GstStateChangeReturn gst_surface_src_change_state(GstElement *element, GstStateChange transition)
{
    GstSurfaceSrc *surfacesrc = GST_SURFACE_SRC(element);
    g_return_val_if_fail(surfacesrc != nullptr, GST_STATE_CHANGE_FAILURE);
    // These steps come before the parent's change: the pool needs the surface, and the base source
    // may negotiate during the parent's change to PAUSED, when pool and frame size must be ready.
    switch (transition) {
        case GST_STATE_CHANGE_NULL_TO_READY:
            if (!gst_surface_src_create_surface(surfacesrc)) {
                g_critical("%s: assertion '%s' failed", G_STRFUNC, "gst_surface_src_create_surface(surfacesrc) == TRUE");
                // Returns without calling the parent, so the element stays in NULL.
                return GST_STATE_CHANGE_FAILURE;
            }
            if (!gst_surface_src_init_pool(surfacesrc)) {
                g_critical("%s: assertion '%s' failed", G_STRFUNC, "gst_surface_src_init_pool(surfacesrc) == TRUE");
                return GST_STATE_CHANGE_FAILURE;
            }
            break;
        case GST_STATE_CHANGE_READY_TO_PAUSED:
            gst_surface_src_init_surface(surfacesrc);
            break;
        default:
            break;
    }
    GstStateChangeReturn ret = GST_ELEMENT_CLASS(gst_surface_src_parent_class)->change_state(element, transition);
    // Torn down only after the parent's change, when streaming has long stopped and no frame is
    // still on its way through fill.
    if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
        gst_surface_src_destroy(surfacesrc);
    }
    return ret;
}

// Configures the pool made on the way to READY from the caps and the surface's queue, and makes it
// the query's first pool, which is the one the base source allocates from.
static gboolean gst_surface_src_decide_allocation(GstBaseSrc *basesrc, GstQuery *query)
{
    GstSurfaceSrc *surfacesrc = GST_SURFACE_SRC(basesrc);
    GstMemSrc *memsrc = GST_MEM_SRC(basesrc);
    GST_OBJECT_LOCK(surfacesrc);
    // Set at the very start, so flushes are passed on from here even if the rest of the
    // negotiation fails.
    surfacesrc->need_flush = TRUE;
    GST_OBJECT_UNLOCK(surfacesrc);

    GstCaps *caps = nullptr;
    gst_query_parse_allocation(query, &caps, nullptr);
    guint pools = gst_query_get_n_allocation_pools(query);
    GstBufferPool *proposed = nullptr;
    if (pools > 0) {
        gst_query_parse_nth_allocation_pool(query, 0, &proposed, nullptr, nullptr, nullptr);
    }
    if (caps != nullptr && gst_caps_get_size(caps) > 0) {
        const gchar *name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
        if (g_str_has_prefix(name, "video/")) {
            // Requests the video meta for video caps whether or not downstream offered it. For
            // such caps the lookup below then succeeds, and the pool gets the video meta option.
            gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
        }
    }
    if (proposed != nullptr) {
        // Always our own pool.
        gst_query_set_nth_allocation_pool(query, 0, nullptr, 0, 0, 0);
        // Parsing gave this function a reference of its own. Releasing it before the checks below
        // means their early returns leak nothing.
        gst_object_unref(proposed);
    }
    if (surfacesrc->consumerSurface == nullptr) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC,
            "surfacesrc != nullptr && query != nullptr && surfacesrc->consumerSurface != nullptr");
        return FALSE;
    }
    // Without a pool the element has not been through the change to READY, or has been torn down
    // since.
    if (surfacesrc->pool == nullptr) {
        return FALSE;
    }
    guint count = surfacesrc->consumerSurface->GetQueueSize();
    gboolean videoMeta = gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
    GST_OBJECT_LOCK(memsrc);
    // Recorded on the parent as well, so that its buffer count agrees with the pool. With the
    // queue size set to 4, this and both pool limits are 4.
    memsrc->buffer_num = count;
    GST_OBJECT_UNLOCK(memsrc);
    GST_INFO_OBJECT(surfacesrc, "update buffer num %u", count);
    if (videoMeta && caps != nullptr) {
        GstVideoInfo info;
        gst_video_info_init(&info);
        // Encoded video has caps that parse but a size of 0; buffer_size then keeps its earlier
        // value. For raw video it is computed: NV12 at 1280x720 gives 1280 * 720 * 3 / 2 = 1382400
        // bytes.
        if (gst_video_info_from_caps(&info, caps) && GST_VIDEO_INFO_SIZE(&info) != 0) {
            GST_OBJECT_LOCK(memsrc);
            memsrc->buffer_size = static_cast<guint>(GST_VIDEO_INFO_SIZE(&info));
            GST_OBJECT_UNLOCK(memsrc);
        }
    }
    GST_OBJECT_LOCK(memsrc);
    // Read back under the lock, because the value may be the one just computed or one configured
    // earlier.
    guint size = memsrc->buffer_size;
    GST_OBJECT_UNLOCK(memsrc);

    GstStructure *config = gst_buffer_pool_get_config(surfacesrc->pool);
    if (videoMeta) {
        gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
    }
    // Starts from the pool's current config, so the allocator attached on the way to READY is
    // kept. This is the first time the config has caps, which GStreamer needs to accept it.
    gst_buffer_pool_config_set_params(config, caps, size, count, count);
    // GStreamer refuses to change the config of an active pool. That gives only a warning, and
    // negotiation goes on with the pool as it was configured before.
    if (!gst_buffer_pool_set_config(surfacesrc->pool, config)) {
        GST_WARNING_OBJECT(surfacesrc, "set config failed");
    }
    // An existing entry is overwritten instead of adding a second one, since the first entry is
    // the one used. The entry of a rejected downstream pool was emptied above and is filled again
    // here.
    if (gst_query_get_n_allocation_pools(query) > 0) {
        gst_query_set_nth_allocation_pool(query, 0, surfacesrc->pool, size, count, count);
    } else {
        gst_query_add_allocation_pool(query, surfacesrc->pool, size, count, count);
    }
    GST_DEBUG_OBJECT(surfacesrc, "set surface pool success");
    return TRUE;
}

// Appends the bytes of one buffer to a raw file for debugging. The file is opened at the first
// frame and stays open until the change to NULL, so the frames of one run follow each other in it.
static void gst_surface_src_dump(GstSurfaceSrc *surfacesrc, GstBuffer *buffer)
{
    GST_DEBUG_OBJECT(surfacesrc, "Dump surface src buffer");
    if (surfacesrc->dump_file == nullptr) {
        // The instance id keeps several elements in one process from writing to the same file.
        std::string path = gst_media_dump_dir() + "surface-in-" +
            std::to_string(gst_codec_instance_id(surfacesrc)) + ".yuv";
        // This mode empties an existing file, so a run replaces the dump left by an earlier one
        // under the same id. If opening fails, the next frame tries again.
        surfacesrc->dump_file = fopen(path.c_str(), "wb+");
        if (surfacesrc->dump_file == nullptr) {
            GST_ERROR_OBJECT(surfacesrc, "open file failed");
            return;
        }
    }
    GstMapInfo info = GST_MAP_INFO_INIT;
    if (!gst_buffer_map(buffer, &info, GST_MAP_READ)) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "gst_buffer_map(buffer, &info, GST_MAP_READ)");
        return;
    }
    // The mapped bytes are the buffer's own: nothing a producer claims can
    // make the write longer.
    gst_buffer_source_dump_write(surfacesrc->dump_file, info.data, info.size);
    gst_buffer_unmap(buffer, &info);
}

// Copies nothing, since the buffer arrives from the surface's pool with its content. The requested
// offset and size have no meaning for a queue of whole frames.
static GstFlowReturn gst_surface_src_fill(GstBaseSrc *src, guint64 offset, guint size, GstBuffer *buf)
{
    (void)offset;
    (void)size;
    GstSurfaceSrc *surfacesrc = GST_SURFACE_SRC(src);
    g_return_val_if_fail(surfacesrc != nullptr && buf != nullptr, GST_FLOW_ERROR);
    // Runs before the end-of-stream test, so a flagged buffer is dumped too if it holds memory. An
    // empty buffer is skipped because it has nothing to write.
    if (surfacesrc->dump_enabled && gst_buffer_n_memory(buf) > 0) {
        gst_surface_src_dump(surfacesrc, buf);
    }
    GstBufferTypeMeta *meta = gst_buffer_get_buffer_type_meta(buf);
    // Only the lowest bit counts: a bufferFlag of 1 or 3 ends the stream and 2 does not. A buffer
    // without the meta is an ordinary frame. The flagged buffer itself is not sent, since the base
    // source drops it on this return value.
    if (meta != nullptr && (meta->bufferFlag & 1) != 0) {
        GST_DEBUG_OBJECT(surfacesrc, "EOS buffer");
        return GST_FLOW_EOS;
    }
    return GST_FLOW_OK;
}

// Lets flushes through only in matched pairs and only once buffers have been negotiated. The event
// is released here when it is swallowed and otherwise handed to the parent, so the caller must not
// use it again.
static gboolean gst_surface_src_send_event(GstElement *element, GstEvent *event)
{
    GstSurfaceSrc *surfacesrc = GST_SURFACE_SRC(element);
    g_return_val_if_fail(surfacesrc != nullptr, FALSE);
    g_return_val_if_fail(event != nullptr, FALSE);
    GST_INFO_OBJECT(surfacesrc, "New event %s", GST_EVENT_TYPE_NAME(event));
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_FLUSH_START: {
            GST_OBJECT_LOCK(surfacesrc);
            gboolean need_flush = surfacesrc->need_flush;
            GST_OBJECT_UNLOCK(surfacesrc);
            if (!need_flush) {
                GST_INFO_OBJECT(surfacesrc, "No need flushing");
                // Cleared so that the flush stop belonging to this start is swallowed as well. In
                // READY, for example, a start and a stop both return TRUE and neither reaches the
                // base source.
                surfacesrc->flushing = FALSE;
                gst_event_unref(event);
                return TRUE;
            }
            surfacesrc->flushing = TRUE;
            break;
        }
        case GST_EVENT_FLUSH_STOP:
            // The base source never saw a start for this stop, so it is reported as handled
            // without being passed on.
            if (!surfacesrc->flushing) {
                GST_INFO_OBJECT(surfacesrc, "No flush start");
                gst_event_unref(event);
                return TRUE;
            }
            surfacesrc->flushing = FALSE;
            break;
        default:
            break;
    }
    return GST_ELEMENT_CLASS(gst_surface_src_parent_class)->send_event(element, event);
}
