/*
 * Implements a GStreamer source that turns frames from a surface pool into H.264 or raw video
 * buffers whose timestamps have the pauses cut out. State changes suspend or release the pool and
 * record the phase in capture_state. While streaming, alloc acquires a buffer and fill sets caps
 * from the first frame, checks the frame's size and rewrites its timestamp. The two sides share
 * fields under the object lock, plus the atomic pause_flush_seq, by which alloc recognises a
 * pause's flush. Stream type, size and frame rate must be set before the first frame, because the
 * caps are built from them then.
 */
#include "gst_video_capture_src.h"

#include <gst/video/video.h>

#include <cmath>
#include <cstdlib>

#include "gst_buffer_type_meta.h"
#include "gst_video_capture_pool.h"

GST_DEBUG_CATEGORY_STATIC(gst_video_capture_src_debug_category);
#define GST_CAT_DEFAULT gst_video_capture_src_debug_category

namespace {
constexpr guint32 kDefaultFrameRate = 25;
constexpr gint64 kNsPerSecond = 1000000000;
// Step between frames that were copied during a pause: 1 ms in nanoseconds, so they keep their
// order and take up almost no time in the output.
constexpr gint64 kPauseDataStepNs = 1000000;

enum {
    PROP_0,
    PROP_STREAM_TYPE,
    PROP_SURFACE_WIDTH,
    PROP_SURFACE_HEIGHT,
    PROP_FRAME_RATE,
};

// The state-change code sets RUNNING on the first start, PAUSED and RESUMED around each pause, and
// STOPPED on the way to READY. The step from RESUMED back to RUNNING is different: the streaming
// side makes it in gst_video_capture_deal_with_pts, when the first live frame after the pause
// arrives and the length of the pause can be measured.
enum CaptureState : gint32 {
    CAPTURE_NEVER_STARTED = 0,
    CAPTURE_RUNNING = 1,
    CAPTURE_PAUSED = 2,
    CAPTURE_RESUMED = 3,
    CAPTURE_STOPPED = 4,
};
}  // namespace

// The pad accepts any caps because the same element delivers either H.264 or raw video; the real
// caps are known only when the first frame is filled.
static GstStaticPadTemplate gst_src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

#define GST_TYPE_VIDEO_STREAM_TYPE (gst_video_stream_type_get_type())
static GType gst_video_stream_type_get_type(void)
{
    static GType type = 0;
    static const GEnumValue values[] = {
        {VIDEO_STREAM_TYPE_UNKNOWN, "UNKNOWN", "UNKNOWN"},
        {VIDEO_STREAM_TYPE_ES_AVC, "ES_AVC", "ES_AVC"},
        {VIDEO_STREAM_TYPE_YUV_420, "YUV_420", "YUV_420"},
        {VIDEO_STREAM_TYPE_RGBA, "RGBA8888", "RGBA8888"},
        {0, nullptr, nullptr},
    };
    // Several threads may ask for the type at once; g_once_init_enter lets one of them register it
    // while the others wait. GLib keeps a pointer to the values table instead of copying it, so
    // the table has to be static and end with the zero entry.
    if (g_once_init_enter(&type)) {
        GType registered = g_enum_register_static("VideoStreamType", values);
        g_once_init_leave(&type, registered);
    }
    return type;
}

#define gst_video_capture_src_parent_class parent_class
G_DEFINE_TYPE(GstVideoCaptureSrc, gst_video_capture_src, GST_TYPE_SURFACE_SRC);

static void gst_video_capture_src_set_property(GObject *object, guint prop_id, const GValue *value,
    GParamSpec *pspec);
static void gst_video_capture_src_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec);
static void gst_video_capture_src_finalize(GObject *object);
static GstStateChangeReturn gst_video_capture_src_change_state(GstElement *element, GstStateChange transition);
static GstFlowReturn gst_video_capture_src_fill(GstBaseSrc *src, guint64 offset, guint size, GstBuffer *buf);
static GstBufferPool *gst_video_capture_create_pool(GstMemSrc *memsrc);
static GstFlowReturn gst_video_capture_src_alloc(GstBaseSrc *basesrc, guint64 offset, guint size,
    GstBuffer **buffer);

static void gst_video_capture_src_class_init(GstVideoCaptureSrcClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstBaseSrcClass *base_src_class = GST_BASE_SRC_CLASS(klass);
    GstMemSrcClass *mem_src_class = GST_MEM_SRC_CLASS(klass);
    GST_DEBUG_CATEGORY_INIT(gst_video_capture_src_debug_category, "videocapturesrc", 0,
        "video capture src base class");
    gobject_class->set_property = gst_video_capture_src_set_property;
    gobject_class->get_property = gst_video_capture_src_get_property;
    gobject_class->finalize = gst_video_capture_src_finalize;
    const GParamFlags flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(gobject_class, PROP_STREAM_TYPE,
        g_param_spec_enum("stream-type", "Stream type", "Stream type", GST_TYPE_VIDEO_STREAM_TYPE,
            VIDEO_STREAM_TYPE_UNKNOWN, flags));
    g_object_class_install_property(gobject_class, PROP_SURFACE_WIDTH,
        g_param_spec_uint("surface-width", "Surface width", "Surface width", 0, G_MAXUINT, 0, flags));
    g_object_class_install_property(gobject_class, PROP_SURFACE_HEIGHT,
        g_param_spec_uint("surface-height", "Surface height", "Surface height", 0, G_MAXUINT, 0, flags));
    g_object_class_install_property(gobject_class, PROP_FRAME_RATE,
        g_param_spec_uint("frame-rate", "Frame rate", "recorder frame rate", 0, G_MAXUINT, kDefaultFrameRate,
            flags));
    gst_element_class_set_static_metadata(element_class, "video capture source", "Source/Video",
        "Retrieve video frame from surface buffer queue", "Mivora");
    // Replaces the surface source's raw-video template of the same name.
    gst_element_class_add_static_pad_template(element_class, &gst_src_template);
    // GstBaseSrc's default create calls alloc and then fill on the buffer it obtained, so a frame
    // passes through both overrides in that order.
    element_class->change_state = gst_video_capture_src_change_state;
    base_src_class->fill = gst_video_capture_src_fill;
    base_src_class->alloc = gst_video_capture_src_alloc;
    mem_src_class->create_pool = gst_video_capture_create_pool;
}

static void gst_video_capture_src_init(GstVideoCaptureSrc *src)
{
    src->stream_type = VIDEO_STREAM_TYPE_UNKNOWN;
    src->caps = nullptr;
    src->src_width = 0;
    src->src_height = 0;
    src->min_buffer_size = 0;
    src->frame_rate = kDefaultFrameRate;
    src->need_caps = TRUE;
    // This value marks an element that has never played; change_state uses it to choose between
    // start and resume.
    src->capture_state = CAPTURE_NEVER_STARTED;
    src->min_interval = 0;
    // With 0 here, a first frame with any non-negative timestamp passes the check for increasing
    // time.
    src->last_timestamp = 0;
    // -1 means that no frame has marked the start of a pause. It cannot clash with a real mark,
    // since negative timestamps are rejected.
    src->pause_time_stamp = -1;
    src->resume_time_stamp = 0;
    src->pause_count = 0;
    src->pause_flush_seq = 0;
    src->persist_time = 0;
    src->total_pause_time = 0;
}

static void gst_video_capture_src_finalize(GObject *object)
{
    GstVideoCaptureSrc *src = GST_VIDEO_CAPTURE_SRC(object);
    GST_DEBUG_OBJECT(src, "finalize");
    // Drops the reference kept by make_caps; gst_caps_replace also copes with caps that were never
    // built.
    gst_caps_replace(&src->caps, nullptr);
    G_OBJECT_CLASS(parent_class)->finalize(object);
}

static void gst_video_capture_src_set_property(GObject *object, guint prop_id, const GValue *value,
    GParamSpec *pspec)
{
    GstVideoCaptureSrc *src = GST_VIDEO_CAPTURE_SRC(object);
    g_return_if_fail(src != nullptr && value != nullptr);
    GST_OBJECT_LOCK(src);
    switch (prop_id) {
        case PROP_STREAM_TYPE: {
            gint type = g_value_get_enum(value);
            // Relies on the enumerators from ES_AVC to RGBA being consecutive. A value outside
            // that range, UNKNOWN included, is ignored and the earlier type stays.
            if (type >= VIDEO_STREAM_TYPE_ES_AVC && type <= VIDEO_STREAM_TYPE_RGBA) {
                src->stream_type = static_cast<VideoStreamType>(type);
            }
            break;
        }
        case PROP_SURFACE_WIDTH:
            src->src_width = g_value_get_uint(value);
            break;
        case PROP_SURFACE_HEIGHT:
            src->src_height = g_value_get_uint(value);
            break;
        case PROP_FRAME_RATE:
            src->frame_rate = g_value_get_uint(value);
            // The shortest expected distance between frames, later subtracted from each measured
            // pause: 25 frames per second give 40,000,000 ns and 30 give 33,333,333. A rate of 0
            // gives 0 instead of dividing by zero.
            src->min_interval = src->frame_rate == 0 ? 0 : static_cast<guint64>(kNsPerSecond) / src->frame_rate;
            break;
        default:
            // The object lock is not recursive, so it is given up before the parent's handler
            // runs, which may want it.
            GST_OBJECT_UNLOCK(src);
            G_OBJECT_CLASS(parent_class)->set_property(object, prop_id, value, pspec);
            return;
    }
    GST_OBJECT_UNLOCK(src);
}

static void gst_video_capture_src_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
    GstVideoCaptureSrc *src = GST_VIDEO_CAPTURE_SRC(object);
    g_return_if_fail(src != nullptr && value != nullptr);
    GST_OBJECT_LOCK(src);
    switch (prop_id) {
        case PROP_STREAM_TYPE:
            g_value_set_enum(value, src->stream_type);
            break;
        case PROP_SURFACE_WIDTH:
            g_value_set_uint(value, src->src_width);
            break;
        case PROP_SURFACE_HEIGHT:
            g_value_set_uint(value, src->src_height);
            break;
        case PROP_FRAME_RATE:
            g_value_set_uint(value, src->frame_rate);
            break;
        default:
            GST_OBJECT_UNLOCK(src);
            G_OBJECT_CLASS(parent_class)->get_property(object, prop_id, value, pspec);
            return;
    }
    GST_OBJECT_UNLOCK(src);
}

// The pool starts suspended and without caching, so frames arriving before the element first plays
// are dropped instead of being queued. The reference from gst_video_capture_pool_new passes to the
// caller.
static GstBufferPool *gst_video_capture_create_pool(GstMemSrc *memsrc)
{
    g_return_val_if_fail(memsrc != nullptr, nullptr);
    GstBufferPool *pool = gst_video_capture_pool_new();
    g_object_set(pool, "suspend", TRUE, "cached-data", FALSE, nullptr);
    return pool;
}

// Takes the object lock itself, so it must not be called with that lock held. The lock is needed
// because fill reads and changes capture_state while streaming.
static void gst_video_capture_src_set_state(GstVideoCaptureSrc *src, gint32 state)
{
    GST_OBJECT_LOCK(src);
    src->capture_state = state;
    GST_OBJECT_UNLOCK(src);
}

static void gst_video_capture_src_start(GstVideoCaptureSrc *src)
{
    GstBufferPool *pool = GST_SURFACE_SRC(src)->pool;
    g_return_if_fail(pool != nullptr);
    // The state may follow the release of the pool here, because the timestamp code treats a frame
    // seen in NEVER_STARTED just like one seen in RUNNING.
    g_object_set(pool, "suspend", FALSE, "src", src, "input-detection", TRUE, nullptr);
    gst_video_capture_src_set_state(src, CAPTURE_RUNNING);
}

static void gst_video_capture_src_resume(GstVideoCaptureSrc *src)
{
    GstBufferPool *pool = GST_SURFACE_SRC(src)->pool;
    g_return_if_fail(pool != nullptr);
    // The state has to change before the pool is released. Otherwise the first live frame could
    // pass through fill while the state is still PAUSED, be taken for the last frame before the
    // pause, and leave the gap to be measured from the wrong place.
    gst_video_capture_src_set_state(src, CAPTURE_RESUMED);
    g_object_set(pool, "suspend", FALSE, "pause-data", FALSE, "input-detection", TRUE, nullptr);
    GST_DEBUG_OBJECT(src, "video capture src resume");
}

// The pool is suspended before the state changes, so frames that still reach fill afterwards are
// the tail of the recording, and each one moves the recorded start of the pause forward. Encoded
// streams skip the flush, since later H.264 frames may depend on the waiting ones.
static void gst_video_capture_src_pause(GstVideoCaptureSrc *src)
{
    GstBufferPool *pool = GST_SURFACE_SRC(src)->pool;
    g_return_if_fail(pool != nullptr);
    g_object_set(pool, "suspend", TRUE, "pause-data", TRUE, "input-detection", FALSE, nullptr);
    GST_OBJECT_LOCK(src);
    src->capture_state = CAPTURE_PAUSED;
    src->pause_count++;
    gboolean es = src->stream_type == VIDEO_STREAM_TYPE_ES_AVC;
    GST_OBJECT_UNLOCK(src);
    if (!es) {
        // Raw frames waiting in the surface are stale after the pause.
        g_atomic_int_inc(&src->pause_flush_seq);
        // The sequence number is raised before the flush begins, so an alloc woken by it already
        // sees the new number and knows to try again. Raised afterwards, it could let that alloc
        // take the flush for a real one and end streaming.
        gst_buffer_pool_set_flushing(pool, TRUE);
        gst_buffer_pool_set_flushing(pool, FALSE);
    }
    GST_DEBUG_OBJECT(src, "video capture src pause");
}

// Clears the pool's "src" property, which start had pointed at this element. It runs ahead of the
// parent's PAUSED to READY step, in which the pads are deactivated.
static void gst_video_capture_src_prestop(GstVideoCaptureSrc *src)
{
    GstBufferPool *pool = GST_SURFACE_SRC(src)->pool;
    g_return_if_fail(pool != nullptr);
    g_object_set(pool, "pause-data", FALSE, "src", nullptr, nullptr);
}

// Work for going up is done before the parent's handler and the pause after it, so the pool is
// open by the time the parent moves to PLAYING and is closed only once the parent has left it.
// Stopping needs both sides: prestop before the parent, the STOPPED state after.
static GstStateChangeReturn gst_video_capture_src_change_state(GstElement *element, GstStateChange transition)
{
    g_return_val_if_fail(element != nullptr, GST_STATE_CHANGE_FAILURE);
    GstVideoCaptureSrc *src = GST_VIDEO_CAPTURE_SRC(element);
    switch (transition) {
        case GST_STATE_CHANGE_PAUSED_TO_PLAYING: {
            GST_OBJECT_LOCK(src);
            gboolean first = src->capture_state == CAPTURE_NEVER_STARTED;
            // The lock is released before the branch because start and resume both take it again
            // through gst_video_capture_src_set_state.
            GST_OBJECT_UNLOCK(src);
            if (first) {
                gst_video_capture_src_start(src);
            } else {
                gst_video_capture_src_resume(src);
            }
            break;
        }
        case GST_STATE_CHANGE_PAUSED_TO_READY:
            gst_video_capture_src_prestop(src);
            break;
        default:
            break;
    }
    GstStateChangeReturn ret = GST_ELEMENT_CLASS(parent_class)->change_state(element, transition);
    switch (transition) {
        case GST_STATE_CHANGE_PLAYING_TO_PAUSED:
            gst_video_capture_src_pause(src);
            break;
        case GST_STATE_CHANGE_PAUSED_TO_READY:
            gst_video_capture_src_set_state(src, CAPTURE_STOPPED);
            break;
        default:
            break;
    }
    return ret;
}

// The pause's own flush of the pool (which gives the surface its waiting
// frames back) must not end streaming: an acquisition it interrupts is tried
// again unless the pad is flushing or the pool was deactivated.
static GstFlowReturn gst_video_capture_src_alloc(GstBaseSrc *basesrc, guint64 offset, guint size,
    GstBuffer **buffer)
{
    GstBaseSrcClass *parent = GST_BASE_SRC_CLASS(parent_class);
    GstVideoCaptureSrc *src = GST_VIDEO_CAPTURE_SRC(basesrc);
    for (;;) {
        // Read before the acquisition so that a flush during it shows as a changed number. If 2 is
        // read here and a pause raises it to 3, a GST_FLOW_FLUSHING result is tried again; if it
        // is still 2, the flush came from elsewhere and the result is returned.
        gint seq = g_atomic_int_get(&src->pause_flush_seq);
        GstFlowReturn ret = parent->alloc(basesrc, offset, size, buffer);
        // Looked up again on each round and tested for null, as the pool may have changed while
        // the acquisition was blocked.
        GstBufferPool *pool = GST_SURFACE_SRC(basesrc)->pool;
        if (ret != GST_FLOW_FLUSHING || GST_PAD_IS_FLUSHING(GST_BASE_SRC_PAD(basesrc)) || pool == nullptr ||
            !gst_buffer_pool_is_active(pool) || g_atomic_int_get(&src->pause_flush_seq) == seq) {
            return ret;
        }
        GST_DEBUG_OBJECT(basesrc, "acquisition ended by the pause's flush, trying again");
        g_usleep(1000);  // the flush stop follows at once
    }
}

// Caps from the first frame. Called with the object lock held; returns the
// caps to set on the pad (owned by the caller) or none.
static GstCaps *gst_video_capture_src_make_caps(GstVideoCaptureSrc *src, const GstBufferTypeMeta *meta)
{
    guint planes = 0;
    GstVideoFormat format = GST_VIDEO_FORMAT_UNKNOWN;
    const char *text = "";
    if (gst_video_capture_format(meta->pixelFormat, planes, format, text)) {
        static const struct {
            GstVideoFormat format;
            const char *name;
            guint32 numerator;  // of the bytes per pixel
            guint32 denominator;
        } kFormats[] = {
            {GST_VIDEO_FORMAT_RGBA, "rgba", 4, 1},
            {GST_VIDEO_FORMAT_NV12, "nv12", 3, 2},
            {GST_VIDEO_FORMAT_NV21, "nv21", 3, 2},
            {GST_VIDEO_FORMAT_I420, "I420", 3, 2},
        };
        for (const auto &entry : kFormats) {
            if (entry.format == format) {
                GST_INFO_OBJECT(src, "input pixel foramt is %s", entry.name);
                // Smallest acceptable frame: 1920 x 1080 in NV12 needs 1920 * 1080 * 3 / 2 =
                // 3,110,400 bytes, and 640 x 480 in RGBA needs 1,228,800. The multiplication comes
                // first, because 3 / 2 alone would truncate to 1.
                src->min_buffer_size = src->src_width * src->src_height * entry.numerator / entry.denominator;
            }
        }
    } else {
        text = "";
    }
    gst_caps_replace(&src->caps, nullptr);
    if (src->stream_type == VIDEO_STREAM_TYPE_ES_AVC) {
        src->caps = gst_caps_new_simple("video/x-h264", "framerate", GST_TYPE_FRACTION, src->frame_rate, 1,
            "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, "alignment", G_TYPE_STRING, "nal",
            "stream-format", G_TYPE_STRING, "byte-stream", nullptr);
        // Encoded frames vary in length, so the minimum worked out from the pixel format above is
        // cancelled for them.
        src->min_buffer_size = 0;
    } else {
        src->caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, text,
            "framerate", GST_TYPE_FRACTION, src->frame_rate, 1, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
            "width", G_TYPE_INT, static_cast<gint>(src->src_width), "height", G_TYPE_INT,
            static_cast<gint>(src->src_height), nullptr);
    }
    src->need_caps = FALSE;
    // Two references exist from here on: src->caps keeps one until finalize, and fill drops the
    // other after setting the caps on the pad.
    return gst_caps_ref(src->caps);
}

// Cuts the pauses out of the buffer's timestamp. Called with the object lock
// held; false when the timestamp cannot be used.
static gboolean gst_video_capture_deal_with_pts(GstVideoCaptureSrc *src, GstBuffer *buf, GstBufferTypeMeta *meta)
{
    // GST_CLOCK_TIME_NONE becomes -1 in this signed type, so a buffer without a timestamp is
    // rejected by the same test as a negative one.
    gint64 timestamp = static_cast<gint64>(GST_BUFFER_PTS(buf));
    if (timestamp < 0) {
        return FALSE;
    }
    GST_DEBUG_OBJECT(src, "video capture buffer size is: %lu, pts: %lu",
        static_cast<unsigned long>(gst_buffer_get_size(buf)), static_cast<unsigned long>(timestamp));
    // Equal timestamps are accepted; only a step backwards is refused.
    if (src->last_timestamp < 0 || timestamp < src->last_timestamp) {
        return FALSE;
    }
    GST_INFO_OBJECT(src, "videoCapturer timestamp has increased: %lu",
        static_cast<unsigned long>(timestamp - src->last_timestamp));
    switch (src->capture_state) {
        case CAPTURE_PAUSED:
            // Each frame that still arrives after the pause overwrites the mark, so the last one
            // counts as the start of the gap.
            src->pause_time_stamp = timestamp;
            GST_INFO_OBJECT(src, "video pause timestamp %li", static_cast<long>(src->pause_time_stamp));
            break;
        case CAPTURE_RESUMED:
            // No frame came through between pause and resume, so the pause is counted from the
            // last frame before it.
            if (src->pause_time_stamp == -1) {
                src->pause_time_stamp = src->last_timestamp;
                GST_INFO_OBJECT(src, "video pause timestamp %li", static_cast<long>(src->pause_time_stamp));
            }
            if (meta == nullptr) {
                return FALSE;
            }
            if (meta->isPauseData != 0) {
                // The frame's own time lies inside the pause and is not used. After a last
                // timestamp of 1,000,000,000, the queued frames get 1,001,000,000, 1,002,000,000
                // and so on. The mark moves with them and the state stays RESUMED, so the pause is
                // measured from the last of them once a live frame arrives.
                timestamp = src->last_timestamp + kPauseDataStepNs;
                src->pause_time_stamp = timestamp;
                GST_DEBUG_OBJECT(src, "Data received during pause, timestamp %li", static_cast<long>(timestamp));
            } else {
                src->resume_time_stamp = timestamp;
                src->capture_state = CAPTURE_RUNNING;
                // Say the last frame was at 1,000,000,000, the first live one is at 5,000,000,000
                // and the interval is 33,333,333. The pause then counts as 3,966,666,667, and the
                // subtraction below puts the live frame at 1,033,333,333, one interval after the
                // last.
                double gap = std::fabs(static_cast<double>(timestamp - src->pause_time_stamp)) -
                    static_cast<double>(src->min_interval);
                src->persist_time = static_cast<gint64>(gap);
                // Resets the mark so that the next pause cannot start from this one's.
                src->pause_time_stamp = -1;
                src->total_pause_time += src->persist_time;
                GST_INFO_OBJECT(src, "video resume timestamp %li", static_cast<long>(src->resume_time_stamp));
                GST_INFO_OBJECT(src, "video has %d times pause, total PauseTime: %li",
                    static_cast<int>(src->pause_count), static_cast<long>(src->total_pause_time));
            }
            break;
        default:
            break;
    }
    // The time before subtraction is stored, because the next buffer's timestamp also arrives
    // uncut and is compared with it.
    src->last_timestamp = timestamp;
    if (src->total_pause_time < 0) {
        return FALSE;
    }
    GST_BUFFER_PTS(buf) = static_cast<GstClockTime>(timestamp - src->total_pause_time);
    return TRUE;
}

// gst_element_message_full takes ownership of both strings. That is why the literal text is
// duplicated and debug is not freed here.
#define VIDEO_CAPTURE_ERROR(src, text, ...)                                                     \
    do {                                                                                        \
        gchar *debug = g_strdup_printf(__VA_ARGS__);                                            \
        GST_WARNING_OBJECT(src, "error: %s", text);                                             \
        GST_WARNING_OBJECT(src, "error: %s", debug);                                            \
        gst_element_message_full(GST_ELEMENT(src), GST_MESSAGE_ERROR, GST_RESOURCE_ERROR,       \
            GST_RESOURCE_ERROR_SETTINGS, g_strdup(text), debug, __FILE__, GST_FUNCTION, __LINE__); \
    } while (0)

static GstFlowReturn gst_video_capture_src_fill(GstBaseSrc *basesrc, guint64 offset, guint size, GstBuffer *buf)
{
    (void)offset;
    (void)size;
    g_return_val_if_fail(basesrc != nullptr && buf != nullptr, GST_FLOW_ERROR);
    GstVideoCaptureSrc *src = GST_VIDEO_CAPTURE_SRC(basesrc);
    GstBufferTypeMeta *meta = gst_buffer_get_buffer_type_meta(buf);
    g_return_val_if_fail(meta != nullptr, GST_FLOW_ERROR);
    // An end marker carries no picture to judge, so it is handled ahead of the caps, size and
    // timestamp checks.
    if ((meta->bufferFlag & 1) != 0) {
        return GST_FLOW_EOS;
    }

    GST_OBJECT_LOCK(src);
    // The caps must be built before min_buffer_size is copied below, since make_caps also sets
    // that field.
    GstCaps *caps = src->need_caps ? gst_video_capture_src_make_caps(src, meta) : nullptr;
    gboolean es = src->stream_type == VIDEO_STREAM_TYPE_ES_AVC;
    guint32 width = src->src_width;
    guint32 height = src->src_height;
    guint32 minimum = src->min_buffer_size;
    // The values were copied so that the lock can go before the caps are set and errors posted;
    // posting a message takes the object lock itself and would deadlock.
    GST_OBJECT_UNLOCK(src);
    if (caps != nullptr) {
        (void)gst_base_src_set_caps(basesrc, caps);
        gst_caps_unref(caps);
    }

    // Raw frames must match the size announced in the caps. For H.264 the set size is not part of
    // the caps and is not compared.
    if (!es && (static_cast<guint32>(meta->width) != width || static_cast<guint32>(meta->height) != height)) {
        VIDEO_CAPTURE_ERROR(src, "Data width or height error on input stream.",
            "Data width or height error on input stream. Input data width=%d, height=%d. Set width=%d, height=%d.",
            meta->width, meta->height, static_cast<int>(width), static_cast<int>(height));
        return GST_FLOW_ERROR;
    }
    // For raw video this is held against the computed minimum: a 1920 x 1080 NV12 frame of
    // 3,000,000 bytes is refused, being short of 3,110,400. For H.264 the minimum is 0 and the
    // length in the meta decides.
    gsize bufferSize = gst_buffer_get_size(buf);
    // An access unit claimed longer than its buffer is as wrong as a short frame.
    if (bufferSize < minimum || (es && meta->length > bufferSize)) {
        VIDEO_CAPTURE_ERROR(src, "Wrong data length on input streams.",
            "The minimum data length of video data input is %d, and the current input data length is %lu.",
            static_cast<int>(minimum), static_cast<unsigned long>(es ? meta->length : bufferSize));
        return GST_FLOW_ERROR;
    }
    if (es) {
        // The buffer can be larger than the encoded data in it: with 65,536 bytes and a length of
        // 12,000, only the first 12,000 are passed on. The check above guarantees that this never
        // asks for more than the buffer holds.
        gst_buffer_resize(buf, 0, static_cast<gssize>(meta->length));
    }

    // The lock was free in between, so a pause or resume may have come in; the timestamp code
    // reads capture_state afresh under this second lock.
    GST_OBJECT_LOCK(src);
    gboolean ok = gst_video_capture_deal_with_pts(src, buf, meta);
    GST_OBJECT_UNLOCK(src);
    if (!ok) {
        VIDEO_CAPTURE_ERROR(src, "Data timestamp error on input stream.", "Data timestamp error on input stream, pts: %lu",
            static_cast<unsigned long>(GST_BUFFER_PTS(buf)));
    }
    return GST_FLOW_OK;
}
