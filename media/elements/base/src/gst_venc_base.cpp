// GstVencBase: lifecycle, properties, allocation, input and output loop.
#include "gst_venc_base.h"


#include "codec_element_util.h"
#include "gst_shmem_allocator.h"
#include "gst_shmem_pool.h"

GST_DEBUG_CATEGORY_STATIC(gst_venc_base_debug_category);
#define GST_CAT_DEFAULT gst_venc_base_debug_category

using MIVO::Media::AVSharedMemoryPool;

namespace {
// Microseconds, the unit of g_get_monotonic_time, so a drain waits at most one second.
constexpr gint64 kDrainWaitUs = 1000000;
constexpr guint32 kSyncFrameFlag = 2;
constexpr guint32 kCodecDataFlag = 8;
}  // namespace

// GObject reserves property id 0, so PROP_0 only fills that slot and the first real id is 1.
enum {
    PROP_0,
    PROP_BITRATE,
    PROP_REQUEST_I_FRAME,
    PROP_VENDOR,
    PROP_SURFACE_ENABLE,
    PROP_I_FRAME_INTERVAL,
    PROP_BITRATE_MODE,
    PROP_CODEC_QUALITY,
    PROP_I_FRAME_INTERVAL_NEW,
    PROP_CODEC_PROFILE,
};

static GstStaticPadTemplate gst_sink_template = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format = (string) { NV21 }, width = (int) [ 1, max ], "
                    "height = (int) [ 1, max ], framerate = (fraction) [ 0, max ]"));

static void gst_venc_base_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec);
static void gst_venc_base_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec);
static void gst_venc_base_finalize(GObject *object);
static GstStateChangeReturn gst_venc_base_change_state(GstElement *element, GstStateChange transition);
static gboolean gst_venc_base_open(GstVideoEncoder *encoder);
static gboolean gst_venc_base_close(GstVideoEncoder *encoder);
static gboolean gst_venc_base_start(GstVideoEncoder *encoder);
static gboolean gst_venc_base_stop(GstVideoEncoder *encoder);
static gboolean gst_venc_base_set_format(GstVideoEncoder *encoder, GstVideoCodecState *state);
static GstFlowReturn gst_venc_base_handle_frame(GstVideoEncoder *encoder, GstVideoCodecFrame *frame);
static GstFlowReturn gst_venc_base_finish(GstVideoEncoder *encoder);
static gboolean gst_venc_base_event(GstVideoEncoder *encoder, GstEvent *event);
static gboolean gst_venc_base_decide_allocation(GstVideoEncoder *encoder, GstQuery *query);
static gboolean gst_venc_base_propose_allocation(GstVideoEncoder *encoder, GstQuery *query);
static gboolean gst_venc_base_flush(GstVideoEncoder *encoder);
static void gst_venc_base_loop(GstVencBase *self);

G_DEFINE_ABSTRACT_TYPE(GstVencBase, gst_venc_base, GST_TYPE_VIDEO_ENCODER);

// Turns a codec result into a boolean. With is_error set it also posts an element error on the
// bus, which applications commonly answer by stopping the pipeline; without it the failure is only
// logged.
static gboolean gst_codec_return_is_ok(GstVencBase *self, gint ret, const char *name, gboolean is_error)
{
    if (ret == GST_CODEC_OK) {
        return TRUE;
    }
    if (is_error) {
        GST_WARNING_OBJECT(self, "error: %s", "hardware encoder error!");
        GST_WARNING_OBJECT(self, "error: %s", name);
        GST_ELEMENT_ERROR(self, STREAM, ENCODE, ("hardware encoder error!"), ("%s", name));
    } else {
        GST_ERROR_OBJECT(self, "Hardware encoder error %s", name);
    }
    return FALSE;
}

// The flag is written and read under the object lock because events, state changes and the
// streaming thread touch it from different threads. It makes handle_frame refuse input, but wakes
// nobody.
static void gst_venc_base_set_flushing(GstVencBase *self, gboolean flushing)
{
    GST_DEBUG_OBJECT(self, "Set flushing %d", flushing);
    GST_OBJECT_LOCK(self);
    self->flushing = flushing;
    GST_OBJECT_UNLOCK(self);
}

// Companion of the flag above: a thread waiting in an acquire on the input pool does not look at
// that flag, so the pool itself has to be told.
static void gst_venc_base_set_in_pool_flushing(GstVencBase *self, gboolean flushing)
{
    gst_codec_set_pool_flushing(GST_OBJECT(self), &self->inpool, flushing);
}

static gboolean gst_venc_base_is_flushing(GstVencBase *self)
{
    GST_OBJECT_LOCK(self);
    gboolean flushing = self->flushing;
    GST_OBJECT_UNLOCK(self);
    GST_DEBUG_OBJECT(self, "Flushing %d", flushing);
    return flushing;
}

static void gst_venc_base_class_install_properties(GObjectClass *gobject_class)
{
    const auto write_only = static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(gobject_class, PROP_BITRATE,
        g_param_spec_uint("bitrate", "Bitrate", "Bitrate in bits per second", 0, G_MAXUINT, G_MAXUINT,
            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING)));
    g_object_class_install_property(gobject_class, PROP_REQUEST_I_FRAME,
        g_param_spec_uint("req-i-frame", "Request I frame", "Request I frame for video encoder", 0, G_MAXUINT, 0,
            write_only));
    g_object_class_install_property(gobject_class, PROP_VENDOR,
        g_param_spec_pointer("vendor", "Vendor property", "Vendor property", write_only));
    g_object_class_install_property(gobject_class, PROP_SURFACE_ENABLE,
        g_param_spec_boolean("enable-surface", "Enable Surface", "The input mem is surface buffer", FALSE,
            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(gobject_class, PROP_I_FRAME_INTERVAL,
        g_param_spec_uint("i-frame-interval", "I frame interval", "Set i frame interval for video encoder", 0,
            G_MAXUINT, 0, write_only));
    g_object_class_install_property(gobject_class, PROP_BITRATE_MODE,
        g_param_spec_int("bitrate-mode", "Bitrate mode", "bitrate mode for video encoder", 0, G_MAXINT32, 0,
            write_only));
    g_object_class_install_property(gobject_class, PROP_CODEC_QUALITY,
        g_param_spec_int("codec-quality", "Codec quality", "Codec quality for video encoder", 0, G_MAXINT32, 0,
            write_only));
    g_object_class_install_property(gobject_class, PROP_I_FRAME_INTERVAL_NEW,
        g_param_spec_int("i-frame-interval-new", "I frame interval new", "I frame interval for video encoder", 0,
            G_MAXINT32, 0, write_only));
    g_object_class_install_property(gobject_class, PROP_CODEC_PROFILE,
        g_param_spec_int("codec-profile", "Codec profile", "Codec profile for video encoder", 0, G_MAXINT32, 0,
            write_only));
}

// Subclasses have to fill in create_codec and get_caps; open and negotiate fail without them. The
// hooks set here are driven by GstVideoEncoder, which calls open and start before frames arrive
// and stop and close on the way down.
static void gst_venc_base_class_init(GstVencBaseClass *kclass)
{
    GST_DEBUG_CATEGORY_INIT(gst_venc_base_debug_category, "vencbase", 0, "video encoder base class");
    GObjectClass *gobject_class = G_OBJECT_CLASS(kclass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(kclass);
    GstVideoEncoderClass *video_encoder_class = GST_VIDEO_ENCODER_CLASS(kclass);
    gobject_class->set_property = gst_venc_base_set_property;
    gobject_class->get_property = gst_venc_base_get_property;
    gobject_class->finalize = gst_venc_base_finalize;
    element_class->change_state = gst_venc_base_change_state;
    video_encoder_class->open = gst_venc_base_open;
    video_encoder_class->close = gst_venc_base_close;
    video_encoder_class->start = gst_venc_base_start;
    video_encoder_class->stop = gst_venc_base_stop;
    video_encoder_class->set_format = gst_venc_base_set_format;
    video_encoder_class->handle_frame = gst_venc_base_handle_frame;
    video_encoder_class->finish = gst_venc_base_finish;
    video_encoder_class->sink_event = gst_venc_base_event;
    video_encoder_class->decide_allocation = gst_venc_base_decide_allocation;
    video_encoder_class->propose_allocation = gst_venc_base_propose_allocation;
    video_encoder_class->flush = gst_venc_base_flush;
    gst_venc_base_class_install_properties(gobject_class);
    gst_element_class_add_static_pad_template(element_class, &gst_sink_template);
}

// GObject hands out zero-filled memory and runs no C++ constructors, so the shared_ptr has to be
// built in place before anything assigns to it.
static void gst_venc_base_port_init(GstVencBasePort &port)
{
    new (&port.av_shmem_pool) std::shared_ptr<AVSharedMemoryPool>();
    port.allocator = nullptr;
}

// Members with C++ types are built with placement new, and finalize destroys each of them by hand.
// Fields not set here, such as the pools, the codec states and the prepared flag, rely on
// GObject's zero-filled instance memory.
static void gst_venc_base_init(GstVencBase *self)
{
    GST_PAD_SET_ACCEPT_TEMPLATE(GST_VIDEO_ENCODER_SINK_PAD(self));
    new (&self->encoder) std::shared_ptr<MIVO::Media::IGstCodec>();
    new (&self->formats) std::vector<GstVideoFormat>();
    g_mutex_init(&self->drain_lock);
    g_cond_init(&self->drain_cond);
    g_mutex_init(&self->lock);
    gst_venc_base_port_init(self->input);
    gst_venc_base_port_init(self->output);
    self->format = GST_VIDEO_FORMAT_UNKNOWN;
    // -1 means that no memory type was chosen; 0 selects surface memory and is set through the
    // enable-surface property.
    self->memtype = -1;
    self->first_in_frame = TRUE;
    self->first_out_frame = TRUE;
    self->last_pts = GST_CLOCK_TIME_NONE;
    self->first_in_pts = GST_CLOCK_TIME_NONE;
    self->bitrate_mode = -1;
    self->codec_quality = -1;
    self->i_frame_interval_new = 1000;
    self->codec_profile = -1;
    self->codec_level = -1;
}

// Deactivating first matters when others still hold the pool: it refuses further acquires and lets
// go of its buffers as they come back. Clearing the pointer makes a second call harmless.
static void gst_venc_base_release_pool(GstBufferPool **pool)
{
    if (*pool != nullptr) {
        (void)gst_buffer_pool_set_active(*pool, FALSE);
        gst_object_unref(*pool);
        *pool = nullptr;
    }
}

// May run without a preceding stop, so each resource is tested before it is released. Both pools
// go before the allocators that back them.
static void gst_venc_base_finalize(GObject *object)
{
    GstVencBase *self = GST_VENC_BASE(object);
    GST_DEBUG_OBJECT(self, "Finalize");
    gst_buffer_replace(&self->codec_config, nullptr);
    gst_venc_base_release_pool(&self->inpool);
    gst_venc_base_release_pool(&self->outpool);
    for (GstVencBasePort *port : {&self->input, &self->output}) {
        if (port->allocator != nullptr) {
            gst_object_unref(port->allocator);
            port->allocator = nullptr;
        }
        using PoolPtr = std::shared_ptr<AVSharedMemoryPool>;
        // Counterpart of the placement new in port_init. GObject frees the instance as raw memory,
        // so without this call the reference to the shared pool would leak.
        port->av_shmem_pool.~PoolPtr();
    }
    if (self->input_state != nullptr) {
        gst_video_codec_state_unref(self->input_state);
        self->input_state = nullptr;
    }
    if (self->output_state != nullptr) {
        gst_video_codec_state_unref(self->output_state);
        self->output_state = nullptr;
    }
    g_mutex_clear(&self->drain_lock);
    g_cond_clear(&self->drain_cond);
    g_mutex_clear(&self->lock);
    using FormatList = std::vector<GstVideoFormat>;
    self->formats.~FormatList();
    using CodecPtr = std::shared_ptr<MIVO::Media::IGstCodec>;
    self->encoder.~CodecPtr();
    // Chaining up comes last, since the members destroyed above live in memory that is given back
    // once the finalize chain ends.
    G_OBJECT_CLASS(gst_venc_base_parent_class)->finalize(object);
}

static void gst_venc_base_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
    GstVencBase *self = GST_VENC_BASE(object);
    GST_DEBUG_OBJECT(self, "Set Property");
    switch (prop_id) {
        case PROP_BITRATE:
            GST_INFO_OBJECT(self, "Set dynamic bitrate");
            // SetParameter receives only a key and the element, not the value, so the field has to
            // be stored before the call. The object lock is held across it and is not recursive:
            // code reached from here must not take that lock again.
            GST_OBJECT_LOCK(self);
            self->bitrate = g_value_get_uint(value);
            if (self->encoder != nullptr) {
                gint ret = self->encoder->SetParameter(GST_DYNAMIC_BITRATE, GST_ELEMENT(self));
                if (ret != GST_CODEC_OK) {
                    g_critical("%s: assertion '%s' failed", G_STRFUNC, "ret == GST_CODEC_OK");
                }
            }
            GST_OBJECT_UNLOCK(self);
            break;
        // Works as a trigger: the written number is not looked at, so writing 0 requests a key
        // frame as well. Before open there is no codec and the request is dropped.
        case PROP_REQUEST_I_FRAME:
            GST_INFO_OBJECT(self, "Request I frame");
            if (self->encoder != nullptr &&
                self->encoder->SetParameter(GST_REQUEST_I_FRAME, GST_ELEMENT(self)) != GST_CODEC_OK) {
                g_critical("%s: assertion '%s' failed", G_STRFUNC,
                    "self->encoder->SetParameter(GST_REQUEST_I_FRAME, GST_ELEMENT(self)) == GST_CODEC_OK");
            }
            break;
        case PROP_VENDOR:
            GST_INFO_OBJECT(self, "Set vendor property");
            if (self->encoder != nullptr &&
                self->encoder->SetParameter(GST_VENDOR, GST_ELEMENT(self)) != GST_CODEC_OK) {
                g_critical("%s: assertion '%s' failed", G_STRFUNC,
                    "self->encoder->SetParameter(GST_VENDOR, GST_ELEMENT(self)) == GST_CODEC_OK");
            }
            break;
        case PROP_SURFACE_ENABLE:
            GST_OBJECT_LOCK(self);
            if (g_value_get_boolean(value)) {
                self->memtype = 0;
            }
            GST_OBJECT_UNLOCK(self);
            break;
        case PROP_I_FRAME_INTERVAL:
            // Takes effect on the next frame, because handle_frame reads the field for every
            // input. 0 turns the periodic requests off.
            self->i_frame_interval = g_value_get_uint(value);
            GST_INFO_OBJECT(self, "Set i frame interval %u for video encoder", self->i_frame_interval);
            break;
        case PROP_BITRATE_MODE:
            self->bitrate_mode = g_value_get_int(value);
            break;
        case PROP_CODEC_QUALITY:
            self->codec_quality = g_value_get_int(value);
            break;
        case PROP_I_FRAME_INTERVAL_NEW:
            self->i_frame_interval_new = g_value_get_int(value);
            break;
        case PROP_CODEC_PROFILE:
            self->codec_profile = g_value_get_int(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            break;
    }
}

static void gst_venc_base_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
    GstVencBase *self = GST_VENC_BASE(object);
    GST_DEBUG_OBJECT(self, "Get Property");
    switch (prop_id) {
        case PROP_BITRATE:
            GST_OBJECT_LOCK(self);
            g_value_set_uint(value, self->bitrate);
            GST_OBJECT_UNLOCK(self);
            break;
        case PROP_SURFACE_ENABLE:
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            break;
    }
}

// On the way down to READY, the codec and the input pool are put into flushing before the parent
// class runs. The parent deactivates the pads, which has to wait for a streaming thread that may
// be blocked on either of them.
static GstStateChangeReturn gst_venc_base_change_state(GstElement *element, GstStateChange transition)
{
    GstVencBase *self = GST_VENC_BASE(element);
    GST_DEBUG_OBJECT(self, "change state %d", transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        GST_WARNING_OBJECT(self, "KPI-TRACE-VENC: stop start");
        // The lock can be had even while a frame is being pushed, because handle_frame gives it up
        // around the push.
        GST_VIDEO_ENCODER_STREAM_LOCK(self);
        if (self->encoder != nullptr) {
            (void)self->encoder->Flush(GST_CODEC_ALL);
        }
        gst_venc_base_set_flushing(self, TRUE);
        gst_venc_base_set_in_pool_flushing(self, TRUE);
        GST_VIDEO_ENCODER_STREAM_UNLOCK(self);
    } else if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
        GST_WARNING_OBJECT(self, "KPI-TRACE-VENC: close start");
    }
    // The parent's handling of these transitions leads to stop and close, so the trace lines
    // before and after it bracket the real teardown.
    GstStateChangeReturn ret = GST_ELEMENT_CLASS(gst_venc_base_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        GST_WARNING_OBJECT(self, "KPI-TRACE-VENC: stop end");
    } else if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
        GST_WARNING_OBJECT(self, "KPI-TRACE-VENC: close end");
    }
    return ret;
}

// Only creates the codec object. It is configured in set_format and started with the first frame.
static gboolean gst_venc_base_open(GstVideoEncoder *encoder)
{
    GstVencBase *self = GST_VENC_BASE(encoder);
    GstVencBaseClass *base_class = GST_VENC_BASE_GET_CLASS(self);
    GST_DEBUG_OBJECT(self, "Open");
    CODEC_CHECK_RETURN(base_class != nullptr && base_class->create_codec != nullptr, FALSE);
    self->encoder = base_class->create_codec(GST_ELEMENT_CLASS(base_class));
    CODEC_CHECK_RETURN(self->encoder != nullptr, FALSE);
    return TRUE;
}

// Dropping the pointer after Deinit is what the null checks elsewhere rely on: properties set from
// here on are only stored, and a frame is refused.
static gboolean gst_venc_base_close(GstVideoEncoder *encoder)
{
    GstVencBase *self = GST_VENC_BASE(encoder);
    GST_DEBUG_OBJECT(self, "Close");
    CODEC_CHECK_RETURN(self->encoder != nullptr, FALSE);
    self->encoder->Deinit();
    self->encoder = nullptr;
    return TRUE;
}

// Clears the counters so that the frame rates logged after a restart do not span the time the
// element was stopped.
static gboolean gst_venc_base_start(GstVideoEncoder *encoder)
{
    GstVencBase *self = GST_VENC_BASE(encoder);
    GST_DEBUG_OBJECT(self, "Start");
    for (GstVencBasePort *port : {&self->input, &self->output}) {
        port->frame_cnt = 0;
        port->first_frame_time = 0;
        port->last_frame_time = 0;
    }
    self->first_out_frame = TRUE;
    return TRUE;
}

// Tears down in dependency order: release a waiting drain, stop the codec, end the output task,
// let the codec drop its buffers, then drop the pools. Failures of the codec calls are reported
// but do not cut the sequence short, so the element still ends up ready for another start.
static gboolean gst_venc_base_stop(GstVideoEncoder *encoder)
{
    GstVencBase *self = GST_VENC_BASE(encoder);
    gst_buffer_replace(&self->codec_config, nullptr);
    CODEC_CHECK_RETURN(self->encoder != nullptr, FALSE);
    GST_DEBUG_OBJECT(self, "Stop encoder start");
    // A finish call may be waiting for an end of stream that a stopped codec will not deliver.
    // Clearing draining before the broadcast lets its wait loop exit at once instead of running
    // into the timeout.
    g_mutex_lock(&self->drain_lock);
    self->draining = FALSE;
    g_cond_broadcast(&self->drain_cond);
    g_mutex_unlock(&self->drain_lock);
    (void)gst_codec_return_is_ok(self, self->encoder->Stop(), "Stop", TRUE);
    // The codec is stopped: nothing is left to refuse input for, and a
    // flag left over from PAUSED to READY would refuse every frame after
    // the next start.
    gst_venc_base_set_flushing(self, FALSE);
    // Dropping the states means that a new set_format has to supply the input state before the
    // next negotiation.
    if (self->input_state != nullptr) {
        gst_video_codec_state_unref(self->input_state);
        self->input_state = nullptr;
    }
    if (self->output_state != nullptr) {
        gst_video_codec_state_unref(self->output_state);
        self->output_state = nullptr;
    }
    (void)gst_pad_stop_task(GST_VIDEO_ENCODER_SRC_PAD(self));
    (void)gst_codec_return_is_ok(self, self->encoder->FreeInputBuffers(), "FreeInput", TRUE);
    (void)gst_codec_return_is_ok(self, self->encoder->FreeOutputBuffers(), "FreeOutput", TRUE);
    // The output task has been stopped and the codec told to free its buffers by now, so neither
    // should still need the pools.
    if (self->inpool != nullptr) {
        GST_DEBUG_OBJECT(self, "Input buffer ref count %u", GST_OBJECT_REFCOUNT_VALUE(self->inpool));
        gst_codec_replace_pool(GST_OBJECT(self), &self->inpool, nullptr);
    }
    if (self->outpool != nullptr) {
        GST_DEBUG_OBJECT(self, "Output buffer ref count %u", GST_OBJECT_REFCOUNT_VALUE(self->outpool));
        gst_venc_base_release_pool(&self->outpool);
    }
    // With both flags cleared, the first frame after a restart negotiates, registers output
    // buffers and starts the codec again.
    self->prepared = FALSE;
    self->encoder_start = FALSE;
    GST_DEBUG_OBJECT(self, "Stop encoder end");
    return TRUE;
}

// The base class calls this hook while it handles FLUSH_STOP. The codec was already flushed at
// FLUSH_START, so flushing_stoping skips a second flush, and the event handler keeps control of
// when the flushing flag is cleared.
static gboolean gst_venc_base_flush(GstVideoEncoder *encoder)
{
    GstVencBase *self = GST_VENC_BASE(encoder);
    CODEC_CHECK_RETURN(self->encoder != nullptr, FALSE);
    GST_DEBUG_OBJECT(self, "Flush start");
    if (!self->flushing_stoping) {
        gst_venc_base_set_flushing(self, TRUE);
        (void)gst_codec_return_is_ok(self, self->encoder->Flush(GST_CODEC_ALL), "flush", FALSE);
        gst_venc_base_set_flushing(self, FALSE);
    }
    GST_DEBUG_OBJECT(self, "Flush end");
    return TRUE;
}

// Reads the codec's buffer needs, records the new video geometry, and hands the configuration back
// to the codec. The new state is kept only after all three settings were accepted, so a refusal
// leaves the earlier input_state in place.
static gboolean gst_venc_base_set_format(GstVideoEncoder *encoder, GstVideoCodecState *state)
{
    GstVencBase *self = GST_VENC_BASE(encoder);
    CODEC_CHECK_RETURN(self->encoder != nullptr && state != nullptr, FALSE);
    // The counts filled in here are used later by propose_allocation to size the input pool, so
    // caps have to be set before allocation is proposed.
    gint ret = self->encoder->GetParameter(GST_VIDEO_INPUT_COMMON, GST_ELEMENT(self));
    CODEC_CHECK_RETURN(ret == GST_CODEC_OK, FALSE);
    GST_INFO_OBJECT(self, "input params is min buffer count %u, buffer count %u, buffer size is %u",
        self->input.min_buffer_cnt, self->input.buffer_cnt, self->input.buffer_size);
    GST_DEBUG_OBJECT(self, "Setting new caps");
    GstVideoInfo *info = &state->info;
    self->format = GST_VIDEO_INFO_FORMAT(info);
    GST_DEBUG_OBJECT(self, "gst_venc_base_set_format format=%s", gst_video_format_to_string(self->format));
    // In alternate interlacing each buffer carries one field, so the height is halved and rounded
    // up: 1080 lines give 540, and 1081 give 541.
    gint width = GST_VIDEO_INFO_WIDTH(info);
    gint field_height = GST_VIDEO_INFO_INTERLACE_MODE(info) == GST_VIDEO_INTERLACE_MODE_ALTERNATE
        ? (GST_VIDEO_INFO_HEIGHT(info) + 1) / 2 : GST_VIDEO_INFO_HEIGHT(info);
    gint fps = GST_VIDEO_INFO_FPS_N(info);
    // A rate of 0 stands for unknown or variable in caps and does not count as a change, so the
    // stored rate survives it when the size is the same.
    gboolean same = width == self->width && field_height == self->height && (fps == self->frame_rate || fps == 0);
    if (!same) {
        self->width = width;
        self->height = field_height;
        self->nslice_height = field_height;
        self->frame_rate = fps;
        self->stride = GST_VIDEO_INFO_PLANE_STRIDE(info, 0);
        // Replaces the size the codec reported with that of one raw frame. NV21 at 1920x1080 with
        // a stride of 1920 takes 1920 * 1080 * 3 / 2 = 3110400 bytes.
        self->input.buffer_size = static_cast<guint32>(GST_VIDEO_INFO_SIZE(info));
        GST_DEBUG_OBJECT(self, "width %d height %d frame_rate %d nslice_height %d nstride %d buffer_size %u",
            self->width, self->height, self->frame_rate, self->nslice_height, self->stride, self->input.buffer_size);
    }
    GST_DEBUG_OBJECT(self, "Setting inport definition");
    // As with properties, the codec is given only keys and the element, so the fields above have
    // to be up to date before this loop.
    for (GstCodecParamKey key : {GST_VIDEO_INPUT_COMMON, GST_VIDEO_FORMAT, GST_VIDEO_ENCODER_CONFIG}) {
        ret = self->encoder->SetParameter(key, GST_ELEMENT(self));
        CODEC_CHECK_RETURN(ret == GST_CODEC_OK, FALSE);
    }
    // The caller still holds its own reference to state, so dropping the old one first is fine
    // even if both are the same object.
    if (self->input_state != nullptr) {
        gst_video_codec_state_unref(self->input_state);
    }
    self->input_state = gst_video_codec_state_ref(state);
    return TRUE;
}

// Builds a pool and allocator over one shared AVSharedMemoryPool and records the latter two in the
// chosen port. The returned pool is not yet active and its reference belongs to the caller. A
// failure leaves the port as it was.
static GstBufferPool *gst_venc_base_new_shmem_pool(GstVencBase *self, GstCaps *caps, guint size, guint count,
    gboolean is_input)
{
    GST_DEBUG_OBJECT(self, "New pool");
    CODEC_CHECK_RETURN(caps != nullptr, nullptr);
    GstShMemPool *pool = gst_shmem_pool_new();
    CODEC_CHECK_RETURN(pool != nullptr, nullptr);
    auto av_pool = std::make_shared<AVSharedMemoryPool>("venc");
    GstShMemAllocator *allocator = gst_shmem_allocator_new();
    // Pool and allocator have to be given the same shared memory pool, since the buffers the one
    // hands out are allocated through the other.
    gst_shmem_allocator_set_pool(allocator, av_pool);
    (void)gst_shmem_pool_set_avshmempool(pool, av_pool);
    GstStructure *config = gst_buffer_pool_get_config(GST_BUFFER_POOL(pool));
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    gst_buffer_pool_config_set_allocator(config, GST_ALLOCATOR(allocator), &params);
    // Minimum and maximum are equal, so the pool holds a fixed set of buffers. The codec works on
    // registered buffers, and a pool that grew later would hand out ones it has not seen.
    gst_buffer_pool_config_set_params(config, caps, size, count, count);
    // set_config takes over the config structure even when it fails, so only the allocator and the
    // pool are left to release.
    if (!gst_buffer_pool_set_config(GST_BUFFER_POOL(pool), config)) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC,
            "gst_buffer_pool_set_config(GST_BUFFER_POOL_CAST(pool), config)");
        gst_object_unref(allocator);
        gst_object_unref(pool);
        return nullptr;
    }
    GstVencBasePort &port = is_input ? self->input : self->output;
    port.av_shmem_pool = av_pool;
    if (port.allocator != nullptr) {
        gst_object_unref(port.allocator);
    }
    // The port takes over the creation reference of the allocator; the pool's configuration holds
    // its own.
    port.allocator = GST_ALLOCATOR(allocator);
    return GST_BUFFER_POOL(pool);
}

// Overwrites entry 0 if there is one, so the element's choice comes first in the query and is not
// appended behind an earlier proposal. The query takes its own reference to the pool, and the
// caller keeps its own.
static void gst_venc_base_query_set_pool(GstQuery *query, GstBufferPool *pool, guint size, guint min, guint max)
{
    if (gst_query_get_n_allocation_pools(query) > 0) {
        gst_query_set_nth_allocation_pool(query, 0, pool, size, min, max);
    } else {
        gst_query_add_allocation_pool(query, pool, size, min, max);
    }
}

// Borrows the pool's buffers all at once to register them with the codec. Were each one given back
// before the next acquire, the pool could hand out the same buffer again.
static gboolean gst_venc_base_allocate_in_buffers(GstVencBase *self)
{
    GST_DEBUG_OBJECT(self, "Allocate input buffers start");
    std::vector<GstBuffer *> buffers;
    for (guint i = 0; i < self->input.buffer_cnt; ++i) {
        GST_DEBUG_OBJECT(self, "Input buffer index %u", i);
        GstBuffer *buffer = nullptr;
        if (gst_buffer_pool_acquire_buffer(self->inpool, &buffer, nullptr) != GST_FLOW_OK || buffer == nullptr) {
            GST_WARNING_OBJECT(self, "Input buffer is nullptr");
            // A buffer that cannot be had is left out of the list and not passed as null;
            // UseInputBuffers then judges whether the rest will do.
            continue;
        }
        buffers.push_back(buffer);
    }
    gint ret = self->encoder->UseInputBuffers(buffers);
    // Returns the references of this function; after this the pool can hand the buffers out to
    // whoever fills them.
    for (GstBuffer *buffer : buffers) {
        gst_buffer_unref(buffer);
    }
    return gst_codec_return_is_ok(self, ret, "Usebuffer", TRUE);
}

// Offers upstream the buffers the codec will read from, so that frames need no copy. With surface
// memory it proposes only counts, as the memory comes from elsewhere; otherwise it creates,
// activates and registers a shared-memory pool.
static gboolean gst_venc_base_propose_allocation(GstVideoEncoder *encoder, GstQuery *query)
{
    GstVencBase *self = GST_VENC_BASE(encoder);
    CODEC_CHECK_RETURN(self->encoder != nullptr, FALSE);
    gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
    // Frames that carry this meta are passed to the codec as they are; see
    // gst_venc_base_codec_input.
    gst_query_add_allocation_meta(query, GST_BUFFER_TYPE_META_API_TYPE, nullptr);
    // Copied out under the lock and used afterwards, so that the codec calls below run without
    // holding it.
    GST_OBJECT_LOCK(self);
    gint memtype = self->memtype;
    GST_OBJECT_UNLOCK(self);
    if (memtype == 0) {
        GST_DEBUG_OBJECT(self, "It is surface mem");
        (void)gst_codec_return_is_ok(self, self->encoder->SetParameter(GST_VIDEO_SURFACE_INIT, GST_ELEMENT(self)),
            "GST_VIDEO_SURFACE_INIT", TRUE);
        gst_venc_base_query_set_pool(query, nullptr, 0, self->input.buffer_cnt, self->input.buffer_cnt);
        GST_DEBUG_OBJECT(self, "Allocate input buffers start");
        // Only the number of entries says something here: the codec gets buffer_cnt null slots,
        // since no buffers exist yet in surface mode.
        std::vector<GstBuffer *> buffers(self->input.buffer_cnt, nullptr);
        return gst_codec_return_is_ok(self, self->encoder->UseInputBuffers(buffers), "Usebuffer", TRUE);
    }
    GstCaps *caps = nullptr;
    gst_query_parse_allocation(query, &caps, nullptr);
    // A query without caps gives no frame size to build a pool from. That is no error: upstream
    // uses its own buffers, and they are passed on directly when there is no input pool.
    if (caps == nullptr) {
        GST_DEBUG_OBJECT(self, "no caps in the allocation query, no pool proposed");
        return TRUE;
    }
    GstVideoInfo info;
    gst_video_info_init(&info);
    CODEC_CHECK_RETURN(gst_video_info_from_caps(&info, caps), FALSE);
    GstBufferPool *pool = gst_venc_base_new_shmem_pool(self, caps, static_cast<guint>(GST_VIDEO_INFO_SIZE(&info)),
        self->input.buffer_cnt, TRUE);
    CODEC_CHECK_RETURN(pool != nullptr, FALSE);
    gst_venc_base_query_set_pool(query, pool, static_cast<guint>(GST_VIDEO_INFO_SIZE(&info)), self->input.buffer_cnt,
        self->input.buffer_cnt);
    GST_DEBUG_OBJECT(self, "Pool ref %d", GST_OBJECT_REFCOUNT_VALUE(pool));
    if (self->inpool != nullptr) {
        GST_DEBUG_OBJECT(self, "Change buffer pool");
    }
    // self->inpool takes over the reference made above. The new pool has to be in place before it
    // is activated and its buffers are registered, because both steps go through self->inpool.
    gst_codec_replace_pool(GST_OBJECT(self), &self->inpool, pool);
    CODEC_CHECK_RETURN(gst_buffer_pool_set_active(self->inpool, TRUE), FALSE);
    CODEC_CHECK_RETURN(gst_venc_base_allocate_in_buffers(self), FALSE);
    return TRUE;
}

// Asks the codec for its output buffer counts, replaces the size, and writes the result back so
// that codec and pool agree on one size.
static gboolean gst_venc_base_update_out_port_def(GstVencBase *self)
{
    gint ret = self->encoder->GetParameter(GST_VIDEO_OUTPUT_COMMON, GST_ELEMENT(self));
    CODEC_CHECK_RETURN(ret == GST_CODEC_OK, FALSE);
    GST_DEBUG_OBJECT(self, "output params is min buffer count %u, buffer count %u, buffer size is %u",
        self->output.min_buffer_cnt, self->output.buffer_cnt, self->output.buffer_size);
    // One encoded buffer holds at most one raw frame.
    self->output.buffer_size = self->input.buffer_size;
    ret = self->encoder->SetParameter(GST_VIDEO_OUTPUT_COMMON, GST_ELEMENT(self));
    CODEC_CHECK_RETURN(ret == GST_CODEC_OK, FALSE);
    return TRUE;
}

// Runs inside gst_video_encoder_negotiate, on the path from the first frame. It leaves an active
// pool in self->outpool, which gst_venc_base_allocate_out_buffers then registers with the codec.
static gboolean gst_venc_base_decide_allocation(GstVideoEncoder *encoder, GstQuery *query)
{
    GstVencBase *self = GST_VENC_BASE(encoder);
    CODEC_CHECK_RETURN(self->encoder != nullptr, FALSE);
    GST_DEBUG_OBJECT(self, "Decide allocation");
    GstCaps *caps = nullptr;
    gst_query_parse_allocation(query, &caps, nullptr);
    GstBufferPool *pool = nullptr;
    guint pools = gst_query_get_n_allocation_pools(query);
    if (pools > 0) {
        GST_DEBUG_OBJECT(self, "Get bufferpool num %u", pools);
        // Returns a new reference, so each path below has to release the pool or store it in
        // self->outpool. The caps parsed earlier are borrowed from the query and are not released.
        gst_query_parse_nth_allocation_pool(query, 0, &pool, nullptr, nullptr, nullptr);
        // A downstream pool is used only if the query also lists the buffer type meta. Without it
        // the proposal is dropped and the element makes its own shared-memory pool.
        if (pool != nullptr && !gst_query_find_allocation_meta(query, GST_BUFFER_TYPE_META_API_TYPE, nullptr)) {
            GST_INFO_OBJECT(self, "no meta api");
            gst_object_unref(pool);
            pool = nullptr;
        }
    }
    // Has to come before the pool is made or configured, since both use the counts and the size it
    // settles.
    if (!gst_venc_base_update_out_port_def(self)) {
        if (pool != nullptr) {
            gst_object_unref(pool);
        }
        // The negated string literal is false by nature, so this check fails by design and carries
        // the name of the failed step.
        CODEC_CHECK_RETURN(!"gst_venc_base_update_out_port_def(self)", FALSE);
    }
    if (pool == nullptr) {
        pool = gst_venc_base_new_shmem_pool(self, caps, self->output.buffer_size, self->output.buffer_cnt, FALSE);
    } else {
        GST_DEBUG_OBJECT(self, "Update pool");
        // Works on a copy of the pool's configuration, which set_config below takes over on
        // success and on failure alike.
        GstStructure *config = gst_buffer_pool_get_config(pool);
        gst_buffer_pool_config_set_params(config, caps, self->output.buffer_size, self->output.buffer_cnt,
            self->output.buffer_cnt);
        if (self->memtype == 0) {
            gst_structure_set(config, "usage", G_TYPE_UINT64, self->usage, nullptr);
        }
        if (!gst_buffer_pool_set_config(pool, config)) {
            g_critical("%s: assertion '%s' failed", G_STRFUNC, "gst_buffer_pool_set_config(*pool, config)");
            gst_object_unref(pool);
            pool = nullptr;
        }
    }
    // Both branches meet here: neither a failed creation nor a rejected configuration leaves a
    // pool behind.
    CODEC_CHECK_RETURN(pool != nullptr, FALSE);
    GST_DEBUG_OBJECT(self, "Pool ref %d", GST_OBJECT_REFCOUNT_VALUE(pool));
    gst_venc_base_query_set_pool(query, pool, self->output.buffer_size, self->output.buffer_cnt,
        self->output.buffer_cnt);
    // The old pool is released only once its replacement is complete, so a failure above leaves
    // the earlier one in place.
    if (self->outpool != nullptr) {
        GST_DEBUG_OBJECT(self, "change buffer pool");
        gst_venc_base_release_pool(&self->outpool);
    }
    self->outpool = pool;
    (void)gst_buffer_pool_set_active(self->outpool, TRUE);
    return TRUE;
}

// Lets the subclass choose the output caps, then has the base class push them downstream and run
// the allocation query. Once it has succeeded, decide_allocation has set the output pool.
static gboolean gst_venc_base_negotiate(GstVencBase *self)
{
    GST_DEBUG_OBJECT(self, "Negotiate");
    GstVencBaseClass *kclass = GST_VENC_BASE_GET_CLASS(self);
    CODEC_CHECK_RETURN(kclass->get_caps != nullptr, FALSE);
    GstCaps *caps = kclass->get_caps(self, self->input_state);
    CODEC_CHECK_RETURN(caps != nullptr, FALSE);
    GST_DEBUG_OBJECT(self, "Setting output state: format %s, width %d, height %d",
        gst_video_format_to_string(self->format), self->width, self->height);
    // Takes over caps and returns a reference to the state that the encoder keeps, so the edits to
    // state->info below reach the negotiation although the reference is dropped first.
    GstVideoCodecState *state = gst_video_encoder_set_output_state(GST_VIDEO_ENCODER(self), caps, self->input_state);
    CODEC_CHECK_RETURN(state != nullptr, FALSE);
    GST_DEBUG_OBJECT(self, "Out_state ref %d", state->ref_count);
    GST_VIDEO_INFO_INTERLACE_MODE(&state->info) = GST_VIDEO_INTERLACE_MODE_PROGRESSIVE;
    GST_VIDEO_INFO_CHROMA_SITE(&state->info) = GST_VIDEO_CHROMA_SITE_NONE;
    gst_video_codec_state_unref(state);
    CODEC_CHECK_RETURN(gst_video_encoder_negotiate(GST_VIDEO_ENCODER(self)), FALSE);
    GST_WARNING_OBJECT(self, "KPI-TRACE-VENC: negotiate end");
    return TRUE;
}

// Needs the pool from decide_allocation, so it runs after negotiation, and before the codec is
// started.
static gboolean gst_venc_base_allocate_out_buffers(GstVencBase *self)
{
    GST_DEBUG_OBJECT(self, "Allocate output buffers start");
    CODEC_CHECK_RETURN(self->outpool != nullptr, FALSE);
    // Counts the output buffers that are with the codec. The loop lowers it for each one pulled
    // and raises it for each one pushed back; with 4 buffers it goes 4, 3 after a pull, and 4
    // again once a buffer has returned.
    self->coding_outbuf_cnt = self->output.buffer_cnt;
    std::vector<GstBuffer *> buffers;
    for (guint i = 0; i < self->output.buffer_cnt; ++i) {
        GST_DEBUG_OBJECT(self, "Output buffer index %u", i);
        GstBuffer *buffer = nullptr;
        if (gst_buffer_pool_acquire_buffer(self->outpool, &buffer, nullptr) != GST_FLOW_OK || buffer == nullptr) {
            GST_WARNING_OBJECT(self, "Output buffer is nullptr");
            continue;
        }
        buffers.push_back(buffer);
    }
    gint ret = self->encoder->UseOutputBuffers(buffers);
    for (GstBuffer *buffer : buffers) {
        gst_buffer_unref(buffer);
    }
    return gst_codec_return_is_ok(self, ret, "usebuffer", TRUE);
}

// Logs the average rate since the first frame, not a momentary one. The first frame only sets the
// starting time, which also keeps the division below from having a zero divisor.
static void gst_venc_base_update_statistics(GstVencBase *self, GstVencBasePort &port, const char *side)
{
    gint64 now = g_get_monotonic_time();
    port.frame_cnt++;
    if (port.frame_cnt == 1) {
        port.first_frame_time = now;
        return;
    }
    port.last_frame_time = now;
    gint64 interval = port.last_frame_time - port.first_frame_time;
    // n frames span n - 1 intervals. Four frames over 100000 us give 100000 / 3 = 33333 us each,
    // which is logged as about 30.0003 frames per second.
    gint64 per_frame = interval / (port.frame_cnt - 1);
    // The integer division above yields 0 when frames come less than a microsecond apart on
    // average; the rate is then logged as 0 in place of a division by zero.
    gdouble rate = per_frame > 0 ? 1000000.0 / static_cast<gdouble>(per_frame) : 0.0;
    GST_DEBUG_OBJECT(self, "Encoder %s Time interval %li us, frame count %li ,every frame time %li us, frame rate %.9f",
        side, static_cast<long>(interval), static_cast<long>(port.frame_cnt), static_cast<long>(per_frame), rate);
}

// Runs on the first frame after a start, when the input format is known. prepared is set only when
// both steps succeeded, so a failed attempt is repeated with the next frame.
static GstFlowReturn gst_venc_base_prepare(GstVencBase *self)
{
    GST_DEBUG_OBJECT(self, "Prepare");
    gboolean ok = gst_venc_base_negotiate(self);
    if (!ok) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "gst_venc_base_negotiate(self)");
    } else {
        ok = gst_venc_base_allocate_out_buffers(self);
        if (!ok) {
            g_critical("%s: assertion '%s' failed", G_STRFUNC, "gst_venc_base_allocate_out_buffers(self)");
        }
    }
    if (!ok) {
        GST_WARNING_OBJECT(self, "zoqa video dec enable failed");
        return GST_FLOW_ERROR;
    }
    self->prepared = TRUE;
    return GST_FLOW_OK;
}

// A codec works only on the shared-memory buffers registered with it: a
// frame from anywhere else (an upstream that kept its own pool) is copied
// into one of the element's input buffers. A new reference, or null.
static GstBuffer *gst_venc_base_codec_input(GstVencBase *self, GstBuffer *input)
{
    GST_OBJECT_LOCK(self);
    gint memtype = self->memtype;
    GST_OBJECT_UNLOCK(self);
    // These frames go to the codec without a copy: surface memory, buffers marked with the type
    // meta, and the case where there is no pool or format to copy with. The extra reference lets
    // the caller unref the result in the same way in both cases.
    if (memtype == 0 || gst_buffer_get_buffer_type_meta(input) != nullptr || self->inpool == nullptr ||
        self->input_state == nullptr) {
        return gst_buffer_ref(input);
    }
    GstBuffer *copy = nullptr;
    // Without the DONTWAIT flag this blocks until an input buffer is free, which throttles
    // upstream to the speed of the codec. Setting the pool to flushing ends the wait and leads to
    // the null result.
    if (gst_buffer_pool_acquire_buffer(self->inpool, &copy, nullptr) != GST_FLOW_OK || copy == nullptr) {
        GST_WARNING_OBJECT(self, "no input buffer to copy the frame into");
        return nullptr;
    }
    GstVideoInfo *info = &self->input_state->info;
    GstVideoFrame src;
    GstVideoFrame dst;
    gboolean copied = FALSE;
    // Mapping as video frames lets the copy go plane by plane and honour each side's stride, which
    // may differ between an upstream buffer and the pool's. Each map that succeeded is undone,
    // also when the second one fails.
    if (gst_video_frame_map(&src, info, input, GST_MAP_READ)) {
        if (gst_video_frame_map(&dst, info, copy, GST_MAP_WRITE)) {
            copied = gst_video_frame_copy(&dst, &src);
            gst_video_frame_unmap(&dst);
        }
        gst_video_frame_unmap(&src);
    }
    if (!copied) {
        GST_WARNING_OBJECT(self, "copying the frame failed");
        gst_buffer_unref(copy);
        return nullptr;
    }
    (void)gst_buffer_copy_into(copy, input, GST_BUFFER_COPY_TIMESTAMPS, 0, -1);
    // The pixel copy moves no times, so they were copied separately; the pool buffer would
    // otherwise lack the frame's timestamps.
    return copy;
}

// Entered and left with the stream lock held, though it is given up in the middle. The order is
// fixed: register buffers, start the codec, start the output task, then push the frame.
static GstFlowReturn gst_venc_base_handle_frame_locked(GstVencBase *self, GstVideoCodecFrame *frame)
{
    if (self->first_in_frame) {
        GST_WARNING_OBJECT(self, "KPI-TRACE-VENC: first in frame");
    }
    // A null input would read as end of stream to the codec.
    CODEC_CHECK_RETURN(frame->input_buffer != nullptr, GST_FLOW_ERROR);
    // The check comes before any setup, so a frame that arrives during a flush cannot start the
    // codec again.
    if (gst_venc_base_is_flushing(self)) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "!gst_venc_base_is_flushing(self)");
        return GST_FLOW_FLUSHING;
    }
    if (!self->prepared) {
        GstFlowReturn flow = gst_venc_base_prepare(self);
        if (flow != GST_FLOW_OK) {
            return flow;
        }
    }
    // Separate from prepared because a flush clears only encoder_start: the next frame then calls
    // Start again, but keeps the negotiated caps and the registered buffers.
    if (!self->encoder_start) {
        if (!gst_codec_return_is_ok(self, self->encoder->Start(), "start", TRUE)) {
            return GST_FLOW_ERROR;
        }
        self->encoder_start = TRUE;
        GST_WARNING_OBJECT(self, "KPI-TRACE-VENC: start end");
    }
    GstPad *srcpad = GST_VIDEO_ENCODER_SRC_PAD(self);
    // The output task pauses itself after end of stream, a flush or an error, so its state is
    // tested for every frame and not just the first.
    if (gst_pad_get_task_state(srcpad) != GST_TASK_STARTED &&
        !gst_pad_start_task(srcpad, reinterpret_cast<GstTaskFunction>(gst_venc_base_loop), self, nullptr)) {
        GST_ERROR_OBJECT(self, "start output task failed");
        return GST_FLOW_ERROR;
    }
    // Set before the push: the codec may deliver this frame's output, and an
    // output beyond it, before the push returns.
    self->last_pts = frame->pts;
    // Finishing a frame in the output loop takes the stream lock. If it stayed held during a push
    // that waits for the codec, the loop could not empty the codec and both threads would stand
    // still.
    GST_VIDEO_ENCODER_STREAM_UNLOCK(self);
    gst_venc_base_update_statistics(self, self->input, "Input");
    // The counter was raised just above, so an interval of 30 asks for a key frame ahead of input
    // frames 30, 60 and so on. The request has to precede the push to reach the codec before that
    // frame.
    if (self->i_frame_interval != 0 && self->input.frame_cnt % self->i_frame_interval == 0) {
        (void)self->encoder->SetParameter(GST_REQUEST_I_FRAME, GST_ELEMENT(self));
    }
    GstBuffer *input = gst_venc_base_codec_input(self, frame->input_buffer);
    // No input buffer during a flush is the flush, not a codec error.
    gint ret = input != nullptr ? self->encoder->PushInputBuffer(input)
                                : (gst_venc_base_is_flushing(self) ? GST_CODEC_FLUSH : GST_CODEC_ERROR);
    if (input != nullptr) {
        gst_buffer_unref(input);
    }
    GST_VIDEO_ENCODER_STREAM_LOCK(self);
    GstFlowReturn flow = GST_FLOW_OK;
    // A flush is part of normal operation: it stops upstream through the return value and posts no
    // message on the bus.
    if (ret == GST_CODEC_FLUSH) {
        GST_DEBUG_OBJECT(self, "Codec flushing");
        flow = GST_FLOW_FLUSHING;
    } else if (ret != GST_CODEC_OK) {
        GST_WARNING_OBJECT(self, "warning: %s", "Hardware encoder error!");
        GST_WARNING_OBJECT(self, "warning: %s", "pull");
        GST_ELEMENT_WARNING(self, STREAM, ENCODE, ("Hardware encoder error!"), ("pull"));
        flow = GST_FLOW_ERROR;
    }
    // The frame stays on the encoder's list until its output arrives. Dropping the raw picture now
    // returns the input buffer to its owner without waiting that long.
    gst_buffer_replace(&frame->input_buffer, nullptr);
    if (self->first_in_frame) {
        self->first_in_frame = FALSE;
        self->first_in_pts = frame->pts;
    }
    return flow;
}

// Owns the frame reference it is given and releases it whatever the outcome. The encoder's own
// list keeps the frame alive until the loop fetches it with get_oldest_frame.
static GstFlowReturn gst_venc_base_handle_frame(GstVideoEncoder *encoder, GstVideoCodecFrame *frame)
{
    GstVencBase *self = GST_VENC_BASE(encoder);
    GST_DEBUG_OBJECT(self, "Handle frame");
    CODEC_CHECK_RETURN(frame != nullptr, GST_FLOW_ERROR);
    if (self->encoder == nullptr) {
        // The check on the next line is bound to fail here and returns, so the frame has to be
        // released before it.
        gst_video_codec_frame_unref(frame);
        CODEC_CHECK_RETURN(self->encoder != nullptr, GST_FLOW_ERROR);
    }
    GstFlowReturn flow = gst_venc_base_handle_frame_locked(self, frame);
    gst_video_codec_frame_unref(frame);
    return flow;
}

// Stops further loop iterations without waiting for the task, as it is called from the task
// itself. A drain still waiting is released first, because a paused loop would not see the end of
// stream.
static void gst_venc_base_pause_loop(GstVencBase *self)
{
    GST_DEBUG_OBJECT(self, "Pause loop start");
    g_mutex_lock(&self->drain_lock);
    if (self->draining) {
        self->draining = FALSE;
        g_cond_broadcast(&self->drain_cond);
    }
    g_mutex_unlock(&self->drain_lock);
    (void)gst_pad_pause_task(GST_VIDEO_ENCODER_SRC_PAD(self));
    GST_DEBUG_OBJECT(self, "pause loop end");
}

// FALSE when the loop was paused.
static gboolean gst_venc_base_push_out_buffers(GstVencBase *self)
{
    // The loop's own reference keeps the pool object alive through an acquire that may block, even
    // if self->outpool is released meanwhile.
    GstBufferPool *pool = self->outpool != nullptr ? GST_BUFFER_POOL(gst_object_ref(self->outpool)) : nullptr;
    if (pool == nullptr) {
        gst_venc_base_pause_loop(self);
        return FALSE;
    }
    GstBufferPoolAcquireParams params = {};
    // While the codec still has buffers, the loop must not wait for more, as it has output to
    // pull. At zero nothing can come out, so the first acquire waits until downstream gives a
    // buffer back.
    if (self->coding_outbuf_cnt != 0) {
        params.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
    }
    gboolean go_on = TRUE;
    while (true) {
        GstBuffer *buffer = nullptr;
        GstFlowReturn flow = gst_buffer_pool_acquire_buffer(pool, &buffer, &params);
        // With DONTWAIT set, this is how the pool says that it has no free buffer: the normal end
        // of the refill.
        if (flow == GST_FLOW_EOS) {
            break;
        }
        if (flow != GST_FLOW_OK || buffer == nullptr) {
            g_critical("%s: assertion '%s' failed", G_STRFUNC, "flow == GST_FLOW_EOS");
            go_on = FALSE;
            break;
        }
        gint ret = self->encoder->PushOutputBuffer(buffer);
        gst_buffer_unref(buffer);
        if (!gst_codec_return_is_ok(self, ret, "push buffer", TRUE)) {
            go_on = FALSE;
            break;
        }
        self->coding_outbuf_cnt++;
        // One buffer is enough for the codec to go on, so after a blocking first acquire the rest
        // are taken only if they are free.
        params.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
    }
    gst_object_unref(pool);
    GST_DEBUG_OBJECT(self, "coding buffers %u", self->coding_outbuf_cnt);
    if (!go_on) {
        gst_venc_base_pause_loop(self);
    }
    return go_on;
}

// Byte-stream output: parameter sets a codec hands out on their own are no
// frame; they go in front of the next key frame. A new buffer, or null to
// push nothing (the codec data was kept).
static GstBuffer *gst_venc_base_take_codec_config(GstVencBase *self, GstBuffer *buffer)
{
    GstBufferTypeMeta *meta = gst_buffer_get_buffer_type_meta(buffer);
    guint32 flags = meta != nullptr ? meta->bufferFlag : 0;
    // Tested ahead of the key frame flag, so a buffer with both flags (2 + 8 = 10) is kept as
    // codec data and not sent.
    if ((flags & kCodecDataFlag) != 0) {
        gst_buffer_replace(&self->codec_config, nullptr);
        // A deep copy, since the original returns to the codec's few output buffers while this one
        // is kept until newer codec data or a stop replaces it.
        self->codec_config = gst_buffer_copy_deep(buffer);
        gst_buffer_unref(buffer);
        return nullptr;
    }
    // Codec data is not used up by joining: it precedes each later key frame, so a receiver that
    // joins in the middle can start decoding there.
    if ((flags & kSyncFrameFlag) == 0 || self->codec_config == nullptr) {
        return buffer;
    }
    // Copies, so the codec's own buffer goes back to its pool untouched; the
    // frame's flags, times and metas stay the frame's.
    GstBuffer *joined = gst_buffer_new();
    (void)gst_buffer_copy_into(joined, buffer, static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_METADATA), 0, -1);
    GstBuffer *config = gst_buffer_copy_deep(self->codec_config);
    GstBuffer *frame = gst_buffer_copy_deep(buffer);
    (void)gst_buffer_copy_into(joined, config, GST_BUFFER_COPY_MEMORY, 0, -1);
    (void)gst_buffer_copy_into(joined, frame, GST_BUFFER_COPY_MEMORY, 0, -1);
    gst_buffer_unref(config);
    gst_buffer_unref(frame);
    gst_buffer_unref(buffer);
    return joined;
}

// Takes over the buffer and passes it on in every path. It pairs outputs with the oldest pending
// frame, so it counts on the codec returning frames in the order they went in.
static GstFlowReturn gst_venc_base_finish_output(GstVencBase *self, GstBuffer *buffer)
{
    GST_DEBUG_OBJECT(self, "Finish output buffer start");
    // Has to come before the lookup below: codec data belongs to no input frame, and matching it
    // to one would shift all later outputs by one. It is left out of the statistics for the same
    // reason.
    buffer = gst_venc_base_take_codec_config(self, buffer);
    if (buffer == nullptr) {
        return GST_FLOW_OK;
    }
    gst_venc_base_update_statistics(self, self->output, "Output");
    GstFlowReturn flow;
    GstVideoCodecFrame *frame = gst_video_encoder_get_oldest_frame(GST_VIDEO_ENCODER(self));
    if (frame != nullptr) {
        GstBufferTypeMeta *meta = gst_buffer_get_buffer_type_meta(buffer);
        // The meta's flag decides if there is one. A buffer without the meta falls back on
        // GStreamer's convention that a missing DELTA_UNIT flag marks a key frame.
        gboolean sync = meta != nullptr ? (meta->bufferFlag & kSyncFrameFlag) != 0
                                        : !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
        if (sync) {
            GST_VIDEO_CODEC_FRAME_SET_SYNC_POINT(frame);
        }
        // The frame takes over the buffer, and finish_frame takes over the frame, so neither is
        // released here.
        frame->output_buffer = buffer;
        flow = gst_video_encoder_finish_frame(GST_VIDEO_ENCODER(self), frame);
    } else {
        GST_DEBUG_OBJECT(self, "No frame available");
        // More outputs than inputs: the buffer gets the time of the latest input and goes straight
        // to the pad, as there is no frame to carry it.
        GST_BUFFER_PTS(buffer) = self->last_pts;
        flow = gst_pad_push(GST_VIDEO_ENCODER_SRC_PAD(self), buffer);
    }
    GST_DEBUG_OBJECT(self, "Finish output buffer end");
    return flow;
}

// A downstream may keep what it is given (filesink gathers 64 kB before it
// writes), and the codec works only on its few registered output buffers:
// with fewer than two left to the codec, a frame leaves as a copy, so its
// buffer goes back at once and the codec is never left without one.
static GstBuffer *gst_venc_base_keep_codec_fed(GstVencBase *self, GstBuffer *buffer)
{
    constexpr guint kMinCodingOutBuffers = 2;
    // The count has already been lowered for this buffer. With 5 buffers and 2 still at the codec
    // it is passed on as it is; with 1 left it is copied. A pool of 2 or fewer would reach the
    // limit on every frame, so it is left alone.
    if (self->coding_outbuf_cnt >= kMinCodingOutBuffers || self->output.buffer_cnt <= kMinCodingOutBuffers) {
        return buffer;
    }
    GstBuffer *copy = gst_buffer_copy_deep(buffer);
    if (copy == nullptr) {
        return buffer;
    }
    gst_buffer_unref(buffer);
    return copy;
}

// One iteration refills the codec with free output buffers and then pulls a single result.
// Returning normally makes the pad task call it again; other outcomes pause the task, and the next
// handled frame starts it anew.
static void gst_venc_base_loop(GstVencBase *self)
{
    CODEC_CHECK_RETURN_VOID(self->encoder != nullptr);
    if (!gst_venc_base_push_out_buffers(self)) {
        return;
    }
    GstBuffer *buffer = nullptr;
    gint ret = self->encoder->PullOutputBuffer(&buffer);
    GstFlowReturn flow = GST_FLOW_OK;
    switch (ret) {
        case GST_CODEC_OK:
            // Has to be lowered before keep_codec_fed, which decides by the number of buffers
            // left. The test for zero keeps the unsigned counter from wrapping.
            if (self->coding_outbuf_cnt > 0) {
                self->coding_outbuf_cnt--;
            }
            if (buffer == nullptr) {
                flow = GST_FLOW_ERROR;
                break;
            }
            buffer = gst_venc_base_keep_codec_fed(self, buffer);
            flow = gst_venc_base_finish_output(self, buffer);
            // finish_output has taken over the buffer, and clearing the pointer keeps the release
            // after the switch from dropping it a second time.
            buffer = nullptr;
            break;
        case GST_CODEC_EOS:
            // The end-of-stream result is counted as having used up an output buffer, just like a
            // frame.
            if (self->coding_outbuf_cnt > 0) {
                self->coding_outbuf_cnt--;
            }
            GST_DEBUG_OBJECT(self, "Eos");
            // finish holds this lock from setting draining until it waits, so the signal cannot
            // fall in between and be lost.
            g_mutex_lock(&self->drain_lock);
            if (self->draining) {
                GST_DEBUG_OBJECT(self, "Drained");
                self->draining = FALSE;
                g_cond_broadcast(&self->drain_cond);
            }
            g_mutex_unlock(&self->drain_lock);
            gst_venc_base_pause_loop(self);
            break;
        case GST_CODEC_FLUSH:
            flow = GST_FLOW_FLUSHING;
            break;
        case GST_CODEC_ERROR:
            GST_WARNING_OBJECT(self, "warning: %s", "Hardware encoder error!");
            GST_WARNING_OBJECT(self, "warning: %s", "pull");
            GST_ELEMENT_WARNING(self, STREAM, ENCODE, ("Hardware encoder error!"), ("pull"));
            flow = GST_FLOW_ERROR;
            break;
        default:
            GST_ERROR_OBJECT(self, "Unknown error");
            flow = GST_FLOW_ERROR;
            break;
    }
    // Catches a buffer that came along with a result other than OK, which no branch above has
    // passed on.
    if (buffer != nullptr) {
        gst_buffer_unref(buffer);
    }
    GST_DEBUG_OBJECT(self, "Flow_ret %d", flow);
    if (flow == GST_FLOW_OK) {
        return;
    }
    // A flush is temporary, so downstream is told nothing. After any other failure, including a
    // failed push, an end-of-stream event lets downstream finish instead of waiting for data that
    // will not come.
    if (flow == GST_FLOW_FLUSHING) {
        GST_DEBUG_OBJECT(self, "Flushing");
    } else {
        if (flow == GST_FLOW_EOS) {
            GST_DEBUG_OBJECT(self, "Eos");
        }
        (void)gst_pad_push_event(GST_VIDEO_ENCODER_SRC_PAD(self), gst_event_new_eos());
    }
    gst_venc_base_pause_loop(self);
}

// Pushes a null input, which the codec reads as end of stream, and waits until the output loop has
// sent the remaining frames. A timeout is logged but still returns OK; only a refused push gives
// an error.
static GstFlowReturn gst_venc_base_finish(GstVideoEncoder *encoder)
{
    GstVencBase *self = GST_VENC_BASE(encoder);
    CODEC_CHECK_RETURN(self->encoder != nullptr, GST_FLOW_ERROR);
    GST_DEBUG_OBJECT(self, "Finish codec start");
    // Without a running output task nobody would report the end of stream, and the wait below
    // could only time out.
    if (gst_pad_get_task_state(GST_VIDEO_ENCODER_SRC_PAD(self)) != GST_TASK_STARTED) {
        GST_DEBUG_OBJECT(self, "venc not start yet");
        return GST_FLOW_OK;
    }
    // The loop needs this lock to finish the remaining frames, so waiting with it held would block
    // the very drain being waited for.
    GST_VIDEO_ENCODER_STREAM_UNLOCK(self);
    GstFlowReturn flow = GST_FLOW_OK;
    g_mutex_lock(&self->drain_lock);
    // Set before the null input is pushed, because the loop signals only if it sees the flag. The
    // drain lock is already held, so even an immediate end of stream has to wait for
    // g_cond_wait_until to release it.
    self->draining = TRUE;
    gint ret = self->encoder->PushInputBuffer(nullptr);
    if (ret != GST_CODEC_OK) {
        GST_ERROR_OBJECT(self, "Failed to push input buffer for draining: %d", ret);
        self->draining = FALSE;
        flow = GST_FLOW_ERROR;
    } else {
        GST_DEBUG_OBJECT(self, "Waiting until codec is drained");
        // An absolute time fixed once, so wakeups that leave draining set do not prolong the wait.
        gint64 deadline = g_get_monotonic_time() + kDrainWaitUs;
        gboolean signalled = TRUE;
        while (self->draining) {
            if (!g_cond_wait_until(&self->drain_cond, &self->drain_lock, deadline)) {
                // The loop may have cleared the flag just as the time ran out; the flag decides,
                // not the timeout.
                signalled = !self->draining;
                break;
            }
        }
        if (signalled) {
            GST_DEBUG_OBJECT(self, "Finish zoqa end");
        } else {
            GST_ERROR_OBJECT(self, "Drain timed out");
            // Withdraws the request, so that a late end of stream does not find a drain that
            // nobody is waiting for.
            self->draining = FALSE;
        }
    }
    g_mutex_unlock(&self->drain_lock);
    // The base class called with the stream lock held and expects it back in that state.
    GST_VIDEO_ENCODER_STREAM_LOCK(self);
    return flow;
}

// The parent handler takes over the event, so each path hands it on exactly once: FLUSH_STOP from
// inside its case, the rest at the end.
static gboolean gst_venc_base_event(GstVideoEncoder *encoder, GstEvent *event)
{
    GstVencBase *self = GST_VENC_BASE(encoder);
    GST_DEBUG_OBJECT(self, "gst_venc_base_sink_event, type=%s", GST_EVENT_TYPE_NAME(event));
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_FLUSH_START:
            GST_WARNING_OBJECT(self, "KPI-TRACE-VENC: flush start");
            // Flushing the codec and the input pool before chaining up frees a streaming thread
            // blocked in either, so that upstream can complete the flush.
            if (self->encoder != nullptr) {
                (void)self->encoder->Flush(GST_CODEC_ALL);
            }
            gst_venc_base_set_flushing(self, TRUE);
            gst_venc_base_set_in_pool_flushing(self, TRUE);
            // prepared stays set, so after the flush the codec is only started again and does not
            // negotiate anew.
            self->encoder_start = FALSE;
            break;
        case GST_EVENT_FLUSH_STOP: {
            // Marks the time in which the parent calls the flush hook, which then leaves the codec
            // and the flushing flag alone.
            self->flushing_stoping = TRUE;
            self->encoder_start = FALSE;
            // The pool has to hand out buffers again before new frames arrive, or copying the
            // first one would fail.
            gst_venc_base_set_in_pool_flushing(self, FALSE);
            gboolean ret = GST_VIDEO_ENCODER_CLASS(gst_venc_base_parent_class)->sink_event(encoder, event);
            // Cleared only after the parent has reset its own state, so until then handle_frame
            // keeps refusing input.
            gst_venc_base_set_flushing(self, FALSE);
            self->flushing_stoping = FALSE;
            GST_WARNING_OBJECT(self, "KPI-TRACE-VENC: flush stop");
            return ret;
        }
        default:
            break;
    }
    return GST_VIDEO_ENCODER_CLASS(gst_venc_base_parent_class)->sink_event(encoder, event);
}
