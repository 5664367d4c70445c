// GstVdecBase: lifecycle, properties, input path and output loop.
#include "gst_vdec_base.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "ashmem.h"
#include "codec_element_util.h"
#include "gst_shmem_allocator.h"
#include "gst_shmem_pool.h"
#include "media_dfx.h"
#include "parameters.h"

GST_DEBUG_CATEGORY_STATIC(gst_vdec_base_debug_category);
#define GST_CAT_DEFAULT gst_vdec_base_debug_category

using MIVO::Media::AVSharedMemoryPool;
using MIVO::Media::MediaTrace;

namespace {
// Bounds in microseconds, 2 and 5 seconds, for the wait in gst_vdec_base_finish. The upper one
// also serves when the frame rate is unknown.
constexpr gint64 kDrainMinUs = 2000000;
constexpr gint64 kDrainMaxUs = 5000000;
constexpr gfloat kSeekFrameRate = 1000.0f;
constexpr guint32 kDefaultOutMaxCnt = 30;
}  // namespace

// GObject reserves property id 0, so PROP_0 holds that place and the real properties start at 1.
enum {
    PROP_0,
    PROP_VENDOR,
    PROP_SURFACE_POOL,
    PROP_SINK_CAPS,
    PROP_PERFORMANCE_MODE,
    PROP_PLAYER_SCENE,
    PROP_SEEK,
    PROP_PLAYER_MODE,
    PROP_METADATA_MODE,
    PROP_FREE_CODEC_BUFFERS,
    PROP_RECOVER_CODEC_BUFFERS,
    PROP_STOP_FORMAT_CHANGE,
    PROP_SVP_MODE,
};

enum {
    SIGNAL_CAPS_FIX_ERROR,
    SIGNAL_MEDIA_DECRYPT,
    SIGNAL_LAST,
};

static guint signals[SIGNAL_LAST] = {0};

static GstStaticPadTemplate gst_src_template = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format = (string) { NV12, NV21 }, width = (int) [ 1, max ], "
                    "height = (int) [ 1, max ], framerate = (fraction) [ 0, max ]"));

static void gst_vdec_base_class_init(GstVdecBaseClass *kclass);
static void gst_vdec_base_init(GstVdecBase *self);
static void gst_vdec_base_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec);
static void gst_vdec_base_finalize(GObject *object);
static GstStateChangeReturn gst_vdec_base_change_state(GstElement *element, GstStateChange transition);
static gboolean gst_vdec_base_open(GstVideoDecoder *decoder);
static gboolean gst_vdec_base_close(GstVideoDecoder *decoder);
static gboolean gst_vdec_base_start(GstVideoDecoder *decoder);
static gboolean gst_vdec_base_stop(GstVideoDecoder *decoder);
static gboolean gst_vdec_base_set_format(GstVideoDecoder *decoder, GstVideoCodecState *state);
static GstFlowReturn gst_vdec_base_handle_frame(GstVideoDecoder *decoder, GstVideoCodecFrame *frame);
static GstFlowReturn gst_vdec_base_finish(GstVideoDecoder *decoder);
static gboolean gst_vdec_base_event(GstVideoDecoder *decoder, GstEvent *event);
static gboolean gst_vdec_base_decide_allocation(GstVideoDecoder *decoder, GstQuery *query);
static gboolean gst_vdec_base_propose_allocation(GstVideoDecoder *decoder, GstQuery *query);
static gboolean gst_vdec_base_flush(GstVideoDecoder *decoder);
static GstFlowReturn gst_vdec_base_drain(GstVideoDecoder *decoder);
static void gst_vdec_base_loop(GstVdecBase *self);
static void gst_vdec_base_pause_loop(GstVdecBase *self);
static gboolean gst_vdec_base_allocate_in_buffers(GstVdecBase *self);
static gboolean gst_vdec_base_allocate_out_buffers(GstVdecBase *self);
static gboolean gst_vdec_base_update_out_port_def(GstVdecBase *self, guint *size);
static void gst_vdec_base_post_resolution_changed_message(GstVdecBase *self, gboolean post);
static void gst_vdec_base_free_codec_buffers(GstVdecBase *self);
static void gst_vdec_base_recover_codec_buffers(GstVdecBase *self);

// Kept out of the public instance structure, whose fields subclasses and
// peers rely on.
struct GstVdecBasePrivate {
    // Bumped (object lock) whenever the codec is flushed: a picture pulled
    // under an older generation belongs to before the flush.
    guint flush_generation;
    // The loop is pushing a picture pulled under push_generation; a flush
    // stop waits for such a push to end (object lock, push_cond).
    gboolean pushing;
    guint push_generation;
    GCond push_cond;
};

G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(GstVdecBase, gst_vdec_base, GST_TYPE_VIDEO_DECODER);

static GstVdecBasePrivate *gst_vdec_base_priv(GstVdecBase *self)
{
    return static_cast<GstVdecBasePrivate *>(gst_vdec_base_get_instance_private(self));
}

// Turns a codec result into TRUE or FALSE and reports a failure. With is_error set it posts an
// element error on the bus, which applications normally answer by stopping the pipeline; without
// it the failure is just logged. GST_CODEC_FLUSH counts as a failure here too, so a caller that
// regards it as normal has to test for it first.
static gboolean gst_codec_return_is_ok(GstVdecBase *self, gint ret, const char *name, gboolean is_error)
{
    if (ret == GST_CODEC_OK) {
        return TRUE;
    }
    if (is_error) {
        GST_WARNING_OBJECT(self, "error: %s", "hardware decoder error!");
        GST_WARNING_OBJECT(self, "error: %s", name);
        GST_ELEMENT_ERROR(self, STREAM, DECODE, ("hardware decoder error!"), ("%s", name));
    } else {
        GST_ERROR_OBJECT(self, "hardware decoder error %s", name);
    }
    return FALSE;
}

// The generation rises on each call with TRUE, even if flushing was TRUE before. The flush paths
// rely on this when they call it once before and once after the codec's own flush. Clearing the
// flag leaves the generation alone, so pictures pulled before the flush stay recognisable
// afterwards.
static void gst_vdec_base_set_flushing(GstVdecBase *self, gboolean flushing)
{
    GST_DEBUG_OBJECT(self, "Set flushing %d", flushing);
    GST_OBJECT_LOCK(self);
    self->flushing = flushing;
    if (flushing) {
        gst_vdec_base_priv(self)->flush_generation++;
    }
    GST_OBJECT_UNLOCK(self);
}

static guint gst_vdec_base_flush_generation(GstVdecBase *self)
{
    GST_OBJECT_LOCK(self);
    guint generation = gst_vdec_base_priv(self)->flush_generation;
    GST_OBJECT_UNLOCK(self);
    return generation;
}

// FALSE when a flush came since the picture was pulled under `generation`:
// it must not be pushed. TRUE marks the push as going on until
// gst_vdec_base_end_push.
static gboolean gst_vdec_base_begin_push(GstVdecBase *self, guint generation)
{
    GstVdecBasePrivate *priv = gst_vdec_base_priv(self);
    GST_OBJECT_LOCK(self);
    // The comparison and the mark are made under one lock, so a flush either finds the push marked
    // and can wait for it, or has already raised the generation and the picture is refused.
    // Example: a pull starts under generation 4, a flush raises it to 6, and 4 == 6 fails.
    gboolean current = generation == priv->flush_generation;
    if (current) {
        priv->pushing = TRUE;
        priv->push_generation = generation;
    }
    GST_OBJECT_UNLOCK(self);
    return current;
}

// Has to follow each successful gst_vdec_base_begin_push, whatever became of the picture;
// otherwise pushing stays TRUE and the next flush stop waits forever.
static void gst_vdec_base_end_push(GstVdecBase *self)
{
    GstVdecBasePrivate *priv = gst_vdec_base_priv(self);
    GST_OBJECT_LOCK(self);
    priv->pushing = FALSE;
    g_cond_broadcast(&priv->push_cond);
    GST_OBJECT_UNLOCK(self);
}

// Called while downstream is flushing, before the flush stop goes on: a
// picture of before the flush whose push began before the generation moved
// is refused downstream now, and could reach it after the flush stop if not
// waited for.
static void gst_vdec_base_wait_stale_push(GstVdecBase *self)
{
    GstVdecBasePrivate *priv = gst_vdec_base_priv(self);
    GST_OBJECT_LOCK(self);
    // A push that began under the current generation is not waited for. With push_generation 4 and
    // flush_generation 6 the loop sleeps until gst_vdec_base_end_push broadcasts; with 6 and 6 it
    // returns at once. The wait releases the object lock, which the ending push needs.
    while (priv->pushing && priv->push_generation != priv->flush_generation) {
        g_cond_wait(&priv->push_cond, GST_OBJECT_GET_LOCK(self));
    }
    GST_OBJECT_UNLOCK(self);
}

// Goes through the shared helper with the address of the field rather than the pool itself, as
// gst_vdec_base_replace_in_pool does, since the pool can be exchanged while the element runs.
static void gst_vdec_base_set_in_pool_flushing(GstVdecBase *self, gboolean flushing)
{
    gst_codec_set_pool_flushing(GST_OBJECT(self), &self->inpool, flushing);
}

static gboolean gst_vdec_base_is_flushing(GstVdecBase *self)
{
    GST_OBJECT_LOCK(self);
    gboolean flushing = self->flushing;
    GST_OBJECT_UNLOCK(self);
    GST_DEBUG_OBJECT(self, "Flushing %d", flushing);
    return flushing;
}

// The properties can be written but not read. Two of them act as commands: writing
// free-codec-buffers or recover-codec-buffers starts the action whatever boolean is passed, so
// writing FALSE does not undo it.
static void gst_vdec_base_class_install_properties(GObjectClass *gobject_class)
{
    const auto flags = static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(gobject_class, PROP_VENDOR,
        g_param_spec_pointer("vendor", "Vendor property", "Vendor property", flags));
    g_object_class_install_property(gobject_class, PROP_SURFACE_POOL,
        g_param_spec_pointer("surface-pool", "Surface pool", "Surface pool", flags));
    g_object_class_install_property(gobject_class, PROP_SINK_CAPS,
        g_param_spec_boxed("sink-caps", "Sink Caps", "The caps use with surface pool", GST_TYPE_CAPS, flags));
    g_object_class_install_property(gobject_class, PROP_PERFORMANCE_MODE,
        g_param_spec_boolean("performance-mode", "performance mode", "performance mode", FALSE, flags));
    g_object_class_install_property(gobject_class, PROP_PLAYER_SCENE,
        g_param_spec_boolean("player-scene", "player scene", "player scene", FALSE, flags));
    g_object_class_install_property(gobject_class, PROP_SEEK,
        g_param_spec_boolean("seeking", "Seeking", "Whether the decoder is in seek", FALSE, flags));
    g_object_class_install_property(gobject_class, PROP_PLAYER_MODE,
        g_param_spec_boolean("player-mode", "player mode", "player mode", FALSE, flags));
    g_object_class_install_property(gobject_class, PROP_METADATA_MODE,
        g_param_spec_boolean("metadata-mode", "Metadata-mode", "Metadata Mode", FALSE, flags));
    g_object_class_install_property(gobject_class, PROP_FREE_CODEC_BUFFERS,
        g_param_spec_boolean("free-codec-buffers", "Free-codec-buffers", "Free Codec Buffers", FALSE, flags));
    g_object_class_install_property(gobject_class, PROP_RECOVER_CODEC_BUFFERS,
        g_param_spec_boolean("recover-codec-buffers", "Recover-codec-buffers", "Recover Codec Buffers", FALSE,
            flags));
    g_object_class_install_property(gobject_class, PROP_STOP_FORMAT_CHANGE,
        g_param_spec_boolean("stop-format-change", "stop-format-change", "stop-format-change", FALSE, flags));
    g_object_class_install_property(gobject_class, PROP_SVP_MODE,
        g_param_spec_int("svp-mode", "svp-mode", "Svp Mode decides whether need a secure decoder or not", -1,
            G_MAXINT32, -1, flags));
}

static void gst_vdec_base_class_init(GstVdecBaseClass *kclass)
{
    GST_DEBUG_CATEGORY_INIT(gst_vdec_base_debug_category, "vdecbase", 0, "video decoder base class");
    GObjectClass *gobject_class = G_OBJECT_CLASS(kclass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(kclass);
    GstVideoDecoderClass *video_decoder_class = GST_VIDEO_DECODER_CLASS(kclass);

    gobject_class->set_property = gst_vdec_base_set_property;
    gobject_class->finalize = gst_vdec_base_finalize;
    element_class->change_state = gst_vdec_base_change_state;
    video_decoder_class->open = gst_vdec_base_open;
    video_decoder_class->close = gst_vdec_base_close;
    video_decoder_class->start = gst_vdec_base_start;
    video_decoder_class->stop = gst_vdec_base_stop;
    video_decoder_class->set_format = gst_vdec_base_set_format;
    video_decoder_class->handle_frame = gst_vdec_base_handle_frame;
    video_decoder_class->finish = gst_vdec_base_finish;
    video_decoder_class->sink_event = gst_vdec_base_event;
    video_decoder_class->decide_allocation = gst_vdec_base_decide_allocation;
    video_decoder_class->propose_allocation = gst_vdec_base_propose_allocation;
    video_decoder_class->flush = gst_vdec_base_flush;
    video_decoder_class->drain = gst_vdec_base_drain;
    // Output frames are made by the loop without an input buffer: there is
    // no input metadata to carry over.
    video_decoder_class->transform_meta = nullptr;

    gst_vdec_base_class_install_properties(gobject_class);

    signals[SIGNAL_CAPS_FIX_ERROR] = g_signal_new("caps-fix-error", G_TYPE_FROM_CLASS(kclass), G_SIGNAL_RUN_LAST, 0,
        nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
    // The argument list is passed as varargs at emission, without a compile-time check. The
    // emitting code and the connected handlers have to keep to this order and these widths, and a
    // change here must be made in both.
    signals[SIGNAL_MEDIA_DECRYPT] = g_signal_new("media-decrypt", G_TYPE_FROM_CLASS(kclass), G_SIGNAL_RUN_LAST, 0,
        nullptr, nullptr, nullptr, G_TYPE_INT, 13, G_TYPE_INT64, G_TYPE_INT64, G_TYPE_UINT, G_TYPE_POINTER,
        G_TYPE_UINT, G_TYPE_POINTER, G_TYPE_UINT, G_TYPE_UINT, G_TYPE_POINTER, G_TYPE_UINT, G_TYPE_UINT,
        G_TYPE_UINT, G_TYPE_UINT);

    gst_element_class_add_static_pad_template(element_class, &gst_src_template);
}

// Prepares one side of the codec. The shared pointer is built in place because the instance memory
// is raw, and finalize destroys it for both ports. The allocator made here is owned by the port
// and is handed to each pool created for it.
static void gst_vdec_base_port_init(GstVdecBasePort &port)
{
    new (&port.av_shmem_pool) std::shared_ptr<AVSharedMemoryPool>();
    port.allocator = GST_ALLOCATOR_CAST(gst_shmem_allocator_new());
    gst_allocation_params_init(&port.allocParams);
    port.dump_file = nullptr;
    port.first_frame = TRUE;
}

// Sets up what the GObject zero fill cannot: C++ members, locks and fields whose start value is
// not zero. The decoder is declared packetized, so upstream has to deliver whole units and the
// base class does no parsing of its own.
static void gst_vdec_base_init(GstVdecBase *self)
{
    GstVideoDecoder *decoder = GST_VIDEO_DECODER(self);
    gst_video_decoder_set_packetized(decoder, TRUE);
    gst_video_decoder_set_use_default_pad_acceptcaps(decoder, TRUE);
    GST_PAD_SET_ACCEPT_TEMPLATE(GST_VIDEO_DECODER_SINK_PAD(decoder));

    new (&self->decoder) std::shared_ptr<MIVO::Media::IGstCodec>();
    new (&self->formats) std::vector<uint32_t>();
    new (&self->pts_list) std::list<uint64_t>();
    g_mutex_init(&self->drain_lock);
    g_cond_init(&self->drain_cond);
    g_mutex_init(&self->pts_lock);
    g_mutex_init(&self->format_change_lock);
    g_cond_init(&gst_vdec_base_priv(self)->push_cond);
    gst_vdec_base_port_init(self->input);
    gst_vdec_base_port_init(self->output);
    self->format = GST_VIDEO_FORMAT_UNKNOWN;
    // Start values until caps arrive. gst_vdec_base_set_format compares the stream's size with
    // these, so a 1920x1080 stream looks unchanged to it and needs the extra frame rate test
    // there.
    self->width = 1920;
    self->height = 1080;
    // Output memory kind: 0 is surface memory, 1 shared memory, and -1 not yet known. The output
    // code tests for 0, so -1 is handled like shared memory.
    self->memtype = -1;
    self->out_buffer_max_cnt = kDefaultOutMaxCnt;
    self->last_pts = GST_CLOCK_TIME_NONE;
    // -1 marks a region as not created; gst_vdec_base_create_drm_regions makes it on the first
    // prepare.
    self->drm_ashmem_infd = -1;
    self->drm_ashmem_outfd = -1;
    // -1 means unprotected input. Another value switches on decryption of the input and refuses
    // the input dump.
    self->svp_mode = -1;
    GST_DEBUG_OBJECT(self, "Init, id = %d", static_cast<int>(gst_codec_instance_id(self)));
}

// Drops the element's reference and clears the field, so a second call does nothing. Pass TRUE to
// stop the pool as well, which wakes threads blocked on it; pass FALSE where the pool may still be
// in use elsewhere.
static void gst_vdec_base_release_pool(GstBufferPool **pool, gboolean deactivate)
{
    if (*pool == nullptr) {
        return;
    }
    if (deactivate) {
        (void)gst_buffer_pool_set_active(*pool, FALSE);
    }
    gst_object_unref(*pool);
    *pool = nullptr;
}

static void gst_vdec_base_replace_in_pool(GstVdecBase *self, GstBufferPool *pool)
{
    gst_codec_replace_pool(GST_OBJECT(self), &self->inpool, pool);
}

// Releases what is left after stop and close, so each field is tested or cleared by a function
// that accepts null. The members built with placement new in the init function are destroyed by
// explicit destructor calls, because GObject knows nothing of them. The parent's finalize comes
// last.
static void gst_vdec_base_finalize(GObject *object)
{
    GstVdecBase *self = GST_VDEC_BASE(object);
    GST_DEBUG_OBJECT(self, "Finalize");
    g_mutex_clear(&self->drain_lock);
    g_cond_clear(&self->drain_cond);
    g_mutex_clear(&self->pts_lock);
    g_cond_clear(&gst_vdec_base_priv(self)->push_cond);
    for (GstVdecBasePort *port : {&self->input, &self->output}) {
        if (port->allocator != nullptr) {
            gst_object_unref(port->allocator);
            port->allocator = nullptr;
        }
        if (port->dump_file != nullptr) {
            fclose(port->dump_file);
            port->dump_file = nullptr;
        }
    }
    gst_vdec_base_release_pool(&self->inpool, FALSE);
    gst_vdec_base_release_pool(&self->outpool, TRUE);
    gst_caps_replace(&self->sink_caps, nullptr);
    gst_buffer_replace(&self->codec_data, nullptr);
    if (self->drm_info != nullptr) {
        gst_structure_free(self->drm_info);
        self->drm_info = nullptr;
    }
    if (self->input_state != nullptr) {
        gst_video_codec_state_unref(self->input_state);
        self->input_state = nullptr;
    }
    if (self->output_state != nullptr) {
        gst_video_codec_state_unref(self->output_state);
        self->output_state = nullptr;
    }
    if (self->drm_ashmem_infd > 0) {
        close(self->drm_ashmem_infd);
    }
    self->drm_ashmem_infd = -1;
    if (self->drm_ashmem_outfd > 0) {
        close(self->drm_ashmem_outfd);
    }
    self->drm_ashmem_outfd = -1;
    g_mutex_clear(&self->format_change_lock);
    using PtsList = std::list<uint64_t>;
    self->pts_list.~PtsList();
    using PoolPtr = std::shared_ptr<AVSharedMemoryPool>;
    self->input.av_shmem_pool.~PoolPtr();
    self->output.av_shmem_pool.~PoolPtr();
    using FormatList = std::vector<uint32_t>;
    self->formats.~FormatList();
    using CodecPtr = std::shared_ptr<MIVO::Media::IGstCodec>;
    self->decoder.~CodecPtr();
    G_OBJECT_CLASS(gst_vdec_base_parent_class)->finalize(object);
}

// A pointer property carries no reference, so one is taken here for as long as the field holds the
// pool. The former pool is deactivated before it is let go; null just removes it.
static void gst_vdec_base_set_surface_pool(GstVdecBase *self, gpointer pool)
{
    gst_vdec_base_release_pool(&self->outpool, TRUE);
    if (pool != nullptr) {
        self->outpool = GST_BUFFER_POOL(gst_object_ref(pool));
    }
}

// Tells the codec to run at a rate of 1000 during a seek and at the stream's own rate afterwards.
// SetParameter receives the element and no value, so seek_frame_rate has to be stored before the
// call. Without a codec nothing is stored or sent.
static void gst_vdec_base_set_seeking(GstVdecBase *self, gboolean seeking)
{
    GST_OBJECT_LOCK(self);
    if (self->decoder != nullptr) {
        self->seek_frame_rate = seeking ? kSeekFrameRate : self->frame_rate;
        (void)self->decoder->SetParameter(GST_DYNAMIC_FRAME_RATE, GST_ELEMENT(self));
    }
    GST_OBJECT_UNLOCK(self);
}

static void gst_vdec_base_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
    GstVdecBase *self = GST_VDEC_BASE(object);
    GST_DEBUG_OBJECT(self, "Prop id %u", prop_id);
    switch (prop_id) {
        case PROP_VENDOR:
            break;
        case PROP_SURFACE_POOL:
            gst_vdec_base_set_surface_pool(self, g_value_get_pointer(value));
            break;
        case PROP_SINK_CAPS: {
            const GstCaps *caps = gst_value_get_caps(value);
            // A private copy, because gst_vdec_base_surface_pre_init later writes the width and
            // height into these caps. gst_caps_replace takes its own reference, hence the unref of
            // the copy below.
            GstCaps *copy = caps != nullptr ? gst_caps_copy(caps) : nullptr;
            gst_caps_replace(&self->sink_caps, copy);
            if (copy != nullptr) {
                gst_caps_unref(copy);
            }
            break;
        }
        case PROP_PERFORMANCE_MODE:
            self->performance_mode = g_value_get_boolean(value);
            break;
        case PROP_PLAYER_SCENE:
            self->player_scene = g_value_get_boolean(value);
            break;
        case PROP_SEEK:
            gst_vdec_base_set_seeking(self, g_value_get_boolean(value));
            break;
        case PROP_PLAYER_MODE:
            self->player_mode = g_value_get_boolean(value);
            break;
        case PROP_METADATA_MODE:
            self->metadata_mode = g_value_get_boolean(value);
            break;
        case PROP_FREE_CODEC_BUFFERS:
            gst_vdec_base_free_codec_buffers(self);
            break;
        case PROP_RECOVER_CODEC_BUFFERS:
            gst_vdec_base_recover_codec_buffers(self);
            break;
        case PROP_STOP_FORMAT_CHANGE:
            // The lock makes the write wait for a format change in progress, so once it returns
            // with TRUE no further change starts.
            g_mutex_lock(&self->format_change_lock);
            self->stop_format_change = g_value_get_boolean(value);
            g_mutex_unlock(&self->format_change_lock);
            break;
        case PROP_SVP_MODE:
            self->svp_mode = g_value_get_int(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            break;
    }
}

// On the way from PAUSED to READY the data flow is broken up before the parent's handler runs,
// since that handler deactivates the pads and has to wait for their threads. A thread still
// blocked in a pool or in the codec would hold it up.
static GstStateChangeReturn gst_vdec_base_change_state(GstElement *element, GstStateChange transition)
{
    GstVdecBase *self = GST_VDEC_BASE(element);
    GST_DEBUG_OBJECT(self, "change state %d", transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: stop start");
        // Deactivation makes a blocked acquisition return as flushing, so the output loop is not
        // left waiting for a free buffer while the codec is being shut down.
        if (self->outpool != nullptr) {
            (void)gst_buffer_pool_set_active(self->outpool, FALSE);
        }
        // format_change_lock is taken before the stream lock because gst_vdec_base_format_change
        // holds the first while its negotiation takes the second. The opposite order here could
        // deadlock with it.
        g_mutex_lock(&self->format_change_lock);
        GST_VIDEO_DECODER_STREAM_LOCK(self);
        gst_vdec_base_set_in_pool_flushing(self, TRUE);
        if (self->decoder != nullptr) {
            (void)self->decoder->Flush(GST_CODEC_ALL);
        }
        // The output loop tests this under format_change_lock before it handles a change, so from
        // here on it does not rebuild buffers that are about to be freed.
        self->stop_format_change = TRUE;
        gst_vdec_base_set_flushing(self, TRUE);
        GST_VIDEO_DECODER_STREAM_UNLOCK(self);
        g_mutex_unlock(&self->format_change_lock);
    } else if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
        GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: close start");
    }
    GstStateChangeReturn ret = GST_ELEMENT_CLASS(gst_vdec_base_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: stop end");
    } else if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
        GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: close end");
    }
    return ret;
}

// Creates the codec through the subclass. The create_codec hook is mandatory, and a null result
// makes the open fail. The two capability hooks are optional; where one is absent the field keeps
// its value.
static gboolean gst_vdec_base_open(GstVideoDecoder *decoder)
{
    GstVdecBase *self = GST_VDEC_BASE(decoder);
    GstVdecBaseClass *base_class = GST_VDEC_BASE_GET_CLASS(self);
    GST_DEBUG_OBJECT(self, "Open");
    CODEC_CHECK_RETURN(base_class->create_codec != nullptr, FALSE);
    self->decoder = base_class->create_codec(GST_ELEMENT_CLASS(base_class));
    CODEC_CHECK_RETURN(self->decoder != nullptr, FALSE);
    if (base_class->input_need_copy != nullptr) {
        self->input_need_copy = base_class->input_need_copy();
    }
    if (base_class->support_swap_width_height != nullptr) {
        self->is_support_swap_width_height = base_class->support_swap_width_height(GST_ELEMENT_CLASS(base_class));
    }
    return TRUE;
}

// Ends the codec opened by gst_vdec_base_open. The pointer is null afterwards, which is what the
// checks at the start of the other callbacks test for.
static gboolean gst_vdec_base_close(GstVideoDecoder *decoder)
{
    GstVdecBase *self = GST_VDEC_BASE(decoder);
    GST_DEBUG_OBJECT(self, "Close");
    CODEC_CHECK_RETURN(self->decoder != nullptr, FALSE);
    self->decoder->Deinit();
    self->decoder = nullptr;
    return TRUE;
}

// Both dumps are switched off first, so a parameter that is missing, empty or unknown leaves them
// off. ALL turns on both sides, INPUT and OUTPUT one each; the comparison is case-sensitive. It is
// read at start, so a change takes effect with the next start.
static void gst_vdec_base_dump_from_sys_param(GstVdecBase *self)
{
    self->input.enable_dump = FALSE;
    self->output.enable_dump = FALSE;
    std::string value;
    if (MIVO::system::GetStringParameter("sys.media.dump.codec.vdec", value, "") != 0 || value.empty()) {
        return;
    }
    GST_DEBUG_OBJECT(self, "sys.media.dump.codec.vdec=%s", value.c_str());
    if (value == "ALL") {
        self->input.enable_dump = TRUE;
        self->output.enable_dump = TRUE;
    } else if (value == "INPUT") {
        self->input.enable_dump = TRUE;
    } else if (value == "OUTPUT") {
        self->output.enable_dump = TRUE;
    }
}

// Clears the per-run statistics and timestamps. Timestamps left from an earlier run would
// otherwise be given to the first pictures of the new one in player mode.
static gboolean gst_vdec_base_start(GstVideoDecoder *decoder)
{
    GstVdecBase *self = GST_VDEC_BASE(decoder);
    GST_DEBUG_OBJECT(self, "Start");
    for (GstVdecBasePort *port : {&self->input, &self->output}) {
        port->frame_cnt = 0;
        port->first_frame_time = 0;
        port->last_frame_time = 0;
    }
    g_mutex_lock(&self->pts_lock);
    self->pts_list.clear();
    self->last_pts = GST_CLOCK_TIME_NONE;
    g_mutex_unlock(&self->pts_lock);
    gst_vdec_base_dump_from_sys_param(self);
    return TRUE;
}

static void gst_vdec_base_close_dumps(GstVdecBase *self)
{
    for (GstVdecBasePort *port : {&self->input, &self->output}) {
        if (port->dump_file != nullptr) {
            fclose(port->dump_file);
            port->dump_file = nullptr;
        }
    }
}

// Brings the element back to the state before the first caps, so that a new start goes through
// set_format, prepare and codec start again. The codec is stopped first, then the output task, and
// the buffers are freed after both.
static gboolean gst_vdec_base_stop(GstVideoDecoder *decoder)
{
    GstVdecBase *self = GST_VDEC_BASE(decoder);
    CODEC_CHECK_RETURN(self->decoder != nullptr, FALSE);
    GST_DEBUG_OBJECT(self, "Stop decoder start");
    g_mutex_lock(&self->drain_lock);
    // Releases a gst_vdec_base_finish that still waits for the last picture; it would otherwise
    // sleep until its deadline.
    self->draining = FALSE;
    g_cond_broadcast(&self->drain_cond);
    g_mutex_unlock(&self->drain_lock);
    (void)gst_codec_return_is_ok(self, self->decoder->Stop(), "Stop", TRUE);
    if (self->input_state != nullptr) {
        gst_video_codec_state_unref(self->input_state);
        self->input_state = nullptr;
    }
    if (self->output_state != nullptr) {
        gst_video_codec_state_unref(self->output_state);
        self->output_state = nullptr;
    }
    (void)gst_pad_stop_task(GST_VIDEO_DECODER_SRC_PAD(self));
    (void)gst_codec_return_is_ok(self, self->decoder->FreeInputBuffers(), "FreeInput", TRUE);
    (void)gst_codec_return_is_ok(self, self->decoder->FreeOutputBuffers(), "FreeOutput", TRUE);
    // The output task has been stopped above, so the loop no longer takes buffers from these pools
    // while they are exchanged and released.
    gst_vdec_base_replace_in_pool(self, nullptr);
    gst_vdec_base_release_pool(&self->outpool, TRUE);
    self->decoder_start = FALSE;
    self->pre_init_pool = FALSE;
    self->performance_mode = FALSE;
    self->prepared = FALSE;
    self->idr_frame = FALSE;
    self->resolution_changed = FALSE;
    self->has_set_format = FALSE;
    self->codec_data_update = FALSE;
    self->input.first_frame = TRUE;
    self->output.first_frame = TRUE;
    // The change to READY left flushing at TRUE. Unless it is cleared,
    // gst_vdec_base_handle_frame_locked would refuse the frames of the next run.
    gst_vdec_base_set_flushing(self, FALSE);
    gst_vdec_base_close_dumps(self);
    gst_caps_replace(&self->sink_caps, nullptr);
    gst_buffer_replace(&self->codec_data, nullptr);
    GST_DEBUG_OBJECT(self, "Stop decoder end");
    return TRUE;
}

// Empties the codec between two stretches of data. format_change_lock keeps the output loop from
// rebuilding its buffers in the meantime. Codec failures are logged but not returned; FALSE comes
// back just when there is no codec.
static gboolean gst_vdec_base_flush(GstVideoDecoder *decoder)
{
    GstVdecBase *self = GST_VDEC_BASE(decoder);
    g_mutex_lock(&self->format_change_lock);
    if (self->decoder == nullptr) {
        g_mutex_unlock(&self->format_change_lock);
        CODEC_CHECK_RETURN(self->decoder != nullptr, FALSE);
    }
    GST_DEBUG_OBJECT(self, "Flush start");
    // While a flush stop is being handled, the parent class calls this function as well. The codec
    // was flushed when the flush started and may not lose new data now, so the work is skipped.
    if (!self->flushing_stoping) {
        gst_vdec_base_set_flushing(self, TRUE);
        (void)gst_codec_return_is_ok(self, self->decoder->Flush(GST_CODEC_ALL), "flush", FALSE);
        // Again: a pull begun before the codec's flush took hold may bring a
        // picture of before it under the first one.
        gst_vdec_base_set_flushing(self, TRUE);
        gst_vdec_base_set_flushing(self, FALSE);
    }
    GST_DEBUG_OBJECT(self, "Flush end");
    g_mutex_unlock(&self->format_change_lock);
    return TRUE;
}

// ---- pools -----------------------------------------------------------------

// A shared-memory pool over a fresh block pool that becomes the port's.
static GstBufferPool *gst_vdec_base_new_shmem_pool(GstVdecBase *self, GstVdecBasePort &port, const char *name,
    GstCaps *caps, guint size, guint min_cnt, guint max_cnt)
{
    // The block pool, the allocator and the GStreamer pool are tied together here, and the port
    // keeps the new block pool in place of the former one. The caller owns the returned pool,
    // which is configured but not yet active.
    GstShMemPool *pool = gst_shmem_pool_new();
    CODEC_CHECK_RETURN(pool != nullptr, nullptr);
    auto av_pool = std::make_shared<AVSharedMemoryPool>(name);
    port.av_shmem_pool = av_pool;
    gst_shmem_allocator_set_pool(GST_SHMEM_ALLOCATOR(port.allocator), av_pool);
    (void)gst_shmem_pool_set_avshmempool(pool, av_pool);
    GstStructure *config = gst_buffer_pool_get_config(GST_BUFFER_POOL(pool));
    gst_buffer_pool_config_set_params(config, caps, size, min_cnt, max_cnt);
    gst_buffer_pool_config_set_allocator(config, port.allocator, &port.allocParams);
    // gst_buffer_pool_set_config takes ownership of the structure whether it succeeds or not, so
    // just the pool has to be released on failure.
    if (!gst_buffer_pool_set_config(GST_BUFFER_POOL(pool), config)) {
        GST_ERROR_OBJECT(self, "pool config failed");
        gst_object_unref(pool);
        return nullptr;
    }
    return GST_BUFFER_POOL(pool);
}

// Looks at the first memory alone. An empty buffer gives FALSE and so counts as one that may need
// copying.
static gboolean gst_vdec_check_ashmem_buffer(GstBuffer *buffer)
{
    return gst_buffer_n_memory(buffer) > 0 && gst_is_shmem_memory(gst_buffer_peek_memory(buffer, 0));
}

static void gst_vdec_base_set_malloc_options()
{
    // The platform's C library tunes its allocator for large codec buffers
    // through options -1001 and -1003; glibc has neither, so nothing is set.
}

// Lends the codec the buffers of the input pool so that it can register them, then drops the
// references taken here. The pool has to be active. A failed acquisition is skipped with a
// warning, so the codec may be given fewer than buffer_cnt buffers and decides by its result
// whether that will do.
static gboolean gst_vdec_base_allocate_in_buffers(GstVdecBase *self)
{
    GST_DEBUG_OBJECT(self, "Allocate input buffers");
    CODEC_CHECK_RETURN(self->decoder != nullptr, FALSE);
    CODEC_CHECK_RETURN(self->inpool != nullptr, FALSE);
    std::vector<GstBuffer *> buffers;
    for (guint i = 0; i < self->input.buffer_cnt; ++i) {
        GST_DEBUG_OBJECT(self, "Allocate Buffer %u", i);
        GstBuffer *buffer = nullptr;
        if (gst_buffer_pool_acquire_buffer(self->inpool, &buffer, nullptr) != GST_FLOW_OK || buffer == nullptr) {
            GST_WARNING_OBJECT(self, "Acquire buffer is nullptr");
            continue;
        }
        buffers.push_back(buffer);
    }
    GST_DEBUG_OBJECT(self, "Use input buffers start");
    gint ret = self->decoder->UseInputBuffers(buffers);
    GST_DEBUG_OBJECT(self, "Use input buffers end");
    for (GstBuffer *buffer : buffers) {
        gst_buffer_unref(buffer);
    }
    return gst_codec_return_is_ok(self, ret, "usebuffer", TRUE);
}

// Builds and activates the input pool for the case where upstream did not take part in the
// allocation query. Minimum and maximum are the same, so the pool cannot grow beyond the number of
// buffers the codec was told about.
static gboolean gst_vdec_base_make_in_pool(GstVdecBase *self, GstCaps *caps)
{
    gst_vdec_base_set_malloc_options();
    GstBufferPool *pool = gst_vdec_base_new_shmem_pool(self, self->input, "vdec_in", caps, self->input.buffer_size,
        self->input.buffer_cnt, self->input.buffer_cnt);
    CODEC_CHECK_RETURN(pool != nullptr, FALSE);
    gst_vdec_base_replace_in_pool(self, pool);
    CODEC_CHECK_RETURN(gst_buffer_pool_set_active(self->inpool, TRUE), FALSE);
    return TRUE;
}

// Offers upstream a shared-memory pool of the codec's own input buffers, so that data can be
// written where the codec reads it and gst_vdec_base_push_to_codec need not copy. The pool becomes
// the element's input pool, is activated and registered with the codec here, and
// gst_vdec_base_prepare then finds it and makes none.
static gboolean gst_vdec_base_propose_allocation(GstVideoDecoder *decoder, GstQuery *query)
{
    GstVdecBase *self = GST_VDEC_BASE(decoder);
    CODEC_CHECK_RETURN(self->decoder != nullptr, FALSE);
    if (self->input.buffer_cnt == 0 || self->input.buffer_size == 0) {
        // Upstream may ask before the caps reach set_format: the pool is
        // sized by the codec's input port.
        CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->GetParameter(GST_VIDEO_INPUT_COMMON,
            GST_ELEMENT(self)), "GetParameter", TRUE), FALSE);
    }
    GstCaps *caps = nullptr;
    gst_query_parse_allocation(query, &caps, nullptr);
    // Without caps a pool cannot be configured. Answering TRUE with no pool lets upstream use
    // buffers of its own, and prepare creates the input pool later.
    if (caps == nullptr) {
        GST_DEBUG_OBJECT(self, "no caps in the allocation query, no pool proposed");
        return TRUE;
    }
    GstBufferPool *pool = gst_vdec_base_new_shmem_pool(self, self->input, "vdec_in", caps, self->input.buffer_size,
        self->input.buffer_cnt, self->input.buffer_cnt);
    CODEC_CHECK_RETURN(pool != nullptr, FALSE);
    // A pool already named in the query is replaced in the first place, which is the one that
    // upstream normally looks at.
    if (gst_query_get_n_allocation_pools(query) > 0) {
        gst_query_set_nth_allocation_pool(query, 0, pool, self->input.buffer_size, self->input.buffer_cnt,
            self->input.buffer_cnt);
    } else {
        gst_query_add_allocation_pool(query, pool, self->input.buffer_size, self->input.buffer_cnt,
            self->input.buffer_cnt);
    }
    gst_vdec_base_replace_in_pool(self, pool);
    GST_DEBUG_OBJECT(self, "pool ref_count %u", GST_OBJECT_REFCOUNT_VALUE(pool));
    CODEC_CHECK_RETURN(gst_buffer_pool_set_active(self->inpool, TRUE), FALSE);
    CODEC_CHECK_RETURN(gst_vdec_base_allocate_in_buffers(self), FALSE);
    gst_query_add_allocation_meta(query, GST_BUFFER_TYPE_META_API_TYPE, nullptr);
    return TRUE;
}

// Agrees the output buffers with the codec: read its wishes, limit the count, write it back, then
// read again, because the codec may adjust the values it was given. GetParameter and SetParameter
// exchange the values through the element's fields, so the order of these steps matters.
static gboolean gst_vdec_base_update_out_port_def(GstVdecBase *self, guint *size)
{
    CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->GetParameter(GST_VIDEO_OUTPUT_COMMON,
        GST_ELEMENT(self)), "GetParameter", TRUE), FALSE);
    // The codec cannot work with fewer buffers than its minimum, so a downstream limit below that
    // ends the negotiation.
    CODEC_CHECK_RETURN(self->out_buffer_max_cnt >= self->output.min_buffer_cnt, FALSE);
    // Example: the codec asks for 34 buffers and downstream allows 30, so 30 is written back. A
    // wish of 12 stays 12.
    self->output.buffer_cnt = std::min(self->output.buffer_cnt, self->out_buffer_max_cnt);
    CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->SetParameter(GST_VIDEO_OUTPUT_COMMON,
        GST_ELEMENT(self)), "setparameter", TRUE), FALSE);
    if (self->metadata_mode) {
        GST_DEBUG_OBJECT(self, "Set metadata mode");
        CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->SetParameter(GST_METADATA_MODE,
            GST_ELEMENT(self)), "setparameter", TRUE), FALSE);
    }
    CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->GetParameter(GST_VIDEO_OUTPUT_COMMON,
        GST_ELEMENT(self)), "GetParameter", TRUE), FALSE);
    GST_INFO_OBJECT(self, "output params is min buffer count %u, buffer count %u, buffer size is %u",
        self->output.min_buffer_cnt, self->output.buffer_cnt, self->output.buffer_size);
    *size = std::max(*size, self->output.buffer_size);
    self->out_buffer_cnt = self->output.buffer_cnt;
    return TRUE;
}

// Configures a pool supplied by downstream. Minimum and maximum both become out_buffer_cnt. For
// surface memory the buffer usage is added and the codec gets the pool itself, since it fetches
// its buffers there and not from the output loop.
static void gst_vdec_base_update_out_pool(GstVdecBase *self, GstBufferPool **pool, GstCaps *caps, guint size)
{
    GST_INFO_OBJECT(self, "vdec memType %d", self->memtype);
    GstStructure *config = gst_buffer_pool_get_config(*pool);
    gst_buffer_pool_config_set_params(config, caps, size, self->out_buffer_cnt, self->out_buffer_cnt);
    if (self->memtype == 0) {
        gst_structure_set(config, "usage", G_TYPE_UINT64, self->usage, nullptr);
        self->decoder->SetOutputPool(*pool);
    }
    if (!gst_buffer_pool_set_config(*pool, config)) {
        // A refused pool is released and the caller's pointer cleared, so callers have to test the
        // pointer for null after this call.
        GST_ERROR_OBJECT(self, "pool refused the config");
        gst_object_unref(*pool);
        *pool = nullptr;
    }
}

// Reads the memory kind from the parameters that downstream attached to the buffer-type meta.
// Names other than surface and avshmem leave memtype as it was, but a codec already on surface
// memory has its surface set up once more. Missing parameters or a missing name change nothing.
static void gst_vdec_base_get_memtype(GstVdecBase *self, const GstStructure *params)
{
    if (params == nullptr) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "params != nullptr");
        return;
    }
    const gchar *type = gst_structure_get_string(params, "memtype");
    if (type == nullptr) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "type != nullptr");
        return;
    }
    if (g_strcmp0(type, "surface") == 0) {
        self->memtype = 0;
        (void)gst_codec_return_is_ok(self, self->decoder->SetParameter(GST_VIDEO_SURFACE_INIT, GST_ELEMENT(self)),
            "GST_VIDEO_SURFACE_INIT", TRUE);
    } else if (g_strcmp0(type, "avshmem") == 0) {
        self->memtype = 1;
    } else if (self->memtype == 0) {
        (void)gst_codec_return_is_ok(self, self->decoder->SetParameter(GST_VIDEO_SURFACE_INIT, GST_ELEMENT(self)),
            "GST_VIDEO_SURFACE_INIT", TRUE);
    }
}

static void gst_vdec_base_query_set_pool(GstQuery *query, GstBufferPool *pool, guint size, guint min, guint max)
{
    if (gst_query_get_n_allocation_pools(query) > 0) {
        gst_query_set_nth_allocation_pool(query, 0, pool, size, min, max);
    } else {
        gst_query_add_allocation_pool(query, pool, size, min, max);
    }
}

// Chooses the output pool after downstream has answered the allocation query. A downstream pool is
// kept if it comes with the buffer-type meta; otherwise a shared-memory pool is made here. The
// choice is written back into the query, where the base class finds it, and stored in outpool.
static gboolean gst_vdec_base_decide_allocation(GstVideoDecoder *decoder, GstQuery *query)
{
    GstVdecBase *self = GST_VDEC_BASE(decoder);
    CODEC_CHECK_RETURN(self->decoder != nullptr, FALSE);
    // The pool was configured and activated in gst_vdec_base_surface_pre_init, so it is passed on
    // as it is. The mark is cleared because this holds for one negotiation; a later one, as after
    // a format change, takes the full path.
    if (self->performance_mode && self->pre_init_pool) {
        self->pre_init_pool = FALSE;
        GST_DEBUG_OBJECT(self, "Performance mode");
        gst_vdec_base_query_set_pool(query, self->outpool, self->output.buffer_size, self->output.buffer_cnt,
            self->output.buffer_cnt);
        return TRUE;
    }
    GstCaps *caps = nullptr;
    gst_query_parse_allocation(query, &caps, nullptr);
    // Starts as the frame size the caps call for and is raised to the codec's own buffer size if
    // that is larger. For NV12 at 1920x1080 the caps give 3110400 bytes, and a codec that pads the
    // height to 1088 needs 3133440.
    guint size = 0;
    if (caps != nullptr) {
        GstVideoInfo info;
        gst_video_info_init(&info);
        if (gst_video_info_from_caps(&info, caps)) {
            size = static_cast<guint>(GST_VIDEO_INFO_SIZE(&info));
        }
    }
    GstBufferPool *pool = nullptr;
    guint max_cnt = 0;
    if (gst_query_get_n_allocation_pools(query) > 0) {
        guint pool_size = 0;
        guint min_cnt = 0;
        gst_query_parse_nth_allocation_pool(query, 0, &pool, &pool_size, &min_cnt, &max_cnt);
        guint index = 0;
        if (pool != nullptr && gst_query_find_allocation_meta(query, GST_BUFFER_TYPE_META_API_TYPE, &index)) {
            const GstStructure *params = nullptr;
            (void)gst_query_parse_nth_allocation_meta(query, index, &params);
            gst_vdec_base_get_memtype(self, params);
        } else if (pool != nullptr) {
            // Without the meta the kind of memory in this pool is unknown, so it is given up and a
            // pool of our own is made below.
            GST_INFO_OBJECT(self, "No meta api");
            gst_object_unref(pool);
            pool = nullptr;
        }
    }
    // A maximum of 0 in a GStreamer pool means no limit. Since the codec needs a definite number,
    // the default of 30 takes its place.
    self->out_buffer_max_cnt = max_cnt == 0 ? kDefaultOutMaxCnt : max_cnt;
    if (!gst_vdec_base_update_out_port_def(self, &size)) {
        if (pool != nullptr) {
            gst_object_unref(pool);
        }
        return FALSE;
    }
    if (pool != nullptr) {
        gst_vdec_base_update_out_pool(self, &pool, caps, size);
    } else {
        pool = gst_vdec_base_new_shmem_pool(self, self->output, "vdec_out", caps, size, self->out_buffer_cnt,
            self->out_buffer_cnt);
    }
    CODEC_CHECK_RETURN(pool != nullptr, FALSE);
    gst_vdec_base_query_set_pool(query, pool, size, self->output.buffer_cnt, self->output.buffer_cnt);
    GST_DEBUG_OBJECT(self, "Pool ref %u", GST_OBJECT_REFCOUNT_VALUE(pool));
    // The former pool is released without being deactivated, because downstream may have offered
    // the same pool again. The reference obtained from the query passes to outpool.
    gst_vdec_base_release_pool(&self->outpool, FALSE);
    self->outpool = pool;
    return TRUE;
}

// Gives the codec its first set of output buffers. For surface memory the list stays empty, as the
// codec takes buffers from the pool it was given; for other memory the free buffers of the
// negotiated pool are collected.
static gboolean gst_vdec_base_allocate_out_buffers(GstVdecBase *self)
{
    GST_DEBUG_OBJECT(self, "Allocate output buffers");
    CODEC_CHECK_RETURN(self->decoder != nullptr, FALSE);
    self->coding_outbuf_cnt = self->out_buffer_cnt;
    std::vector<GstBuffer *> buffers;
    if (self->memtype != 0) {
        MediaTrace trace("VdecBase::AllocateOutPutBuffer");
        GstBufferPool *pool = gst_video_decoder_get_buffer_pool(GST_VIDEO_DECODER(self));
        CODEC_CHECK_RETURN(pool != nullptr, FALSE);
        // Downstream may still hold buffers of a kept pool (a format change
        // without renegotiation): those reach the codec through the loop.
        GstBufferPoolAcquireParams params = {};
        params.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
        for (guint i = 0; i < self->out_buffer_cnt; ++i) {
            GST_DEBUG_OBJECT(self, "Allocate output buffer %u", i);
            GstBuffer *buffer = nullptr;
            if (gst_buffer_pool_acquire_buffer(pool, &buffer, &params) != GST_FLOW_OK || buffer == nullptr) {
                GST_WARNING_OBJECT(self, "Allocate output buffer %u failed", i);
                continue;
            }
            buffers.push_back(buffer);
        }
        gst_object_unref(pool);
        // The number really handed over, not the number wanted: if 2 of 8 buffers are still held
        // downstream, it is 6. The loop raises it as the others come back and lowers it with each
        // picture pulled.
        self->coding_outbuf_cnt = static_cast<guint32>(buffers.size());
    }
    MediaTrace trace("VdecBase::UseOutputBuffers");
    return gst_codec_return_is_ok(self, self->decoder->UseOutputBuffers(buffers), "usebuffer", TRUE);
}

// ---- output negotiation ------------------------------------------------------

static gboolean gst_vdec_base_set_outstate(GstVdecBase *self)
{
    GST_DEBUG_OBJECT(self, "Setting output state: format %s, width %u, height %u",
        gst_video_format_to_string(self->format), self->width, self->height);
    // The base class copies frame rate, aspect ratio and the like from input_state into the new
    // state. The returned reference is kept in output_state and replaces the former one.
    GstVideoCodecState *state = gst_video_decoder_set_output_state(GST_VIDEO_DECODER(self), self->format,
        static_cast<guint>(self->width), static_cast<guint>(self->height), self->input_state);
    CODEC_CHECK_RETURN(state != nullptr, FALSE);
    if (self->output_state != nullptr) {
        gst_video_codec_state_unref(self->output_state);
    }
    self->output_state = state;
    // A stream that says nothing about multiview is declared mono before the caps are made, so
    // that the caps carry a definite mode.
    if (GST_VIDEO_INFO_MULTIVIEW_MODE(&state->info) == GST_VIDEO_MULTIVIEW_MODE_NONE) {
        GST_VIDEO_INFO_MULTIVIEW_MODE(&state->info) = GST_VIDEO_MULTIVIEW_MODE_MONO;
    }
    if (state->caps == nullptr) {
        state->caps = gst_video_info_to_caps(&state->info);
    }
    if (state->allocation_caps == nullptr) {
        state->allocation_caps = gst_caps_ref(state->caps);
    }
    // Caps with a range or list left in them cannot be set on a pad, so they are refused here.
    CODEC_CHECK_RETURN(state->caps != nullptr && gst_caps_is_fixed(state->caps), FALSE);
    CODEC_CHECK_RETURN(gst_pad_set_caps(GST_VIDEO_DECODER_SRC_PAD(self), state->caps), FALSE);
    return TRUE;
}

// Narrows the template's formats to those the codec reports for the current stream. GetParameter
// fills self->formats, which is cleared first so that entries from an earlier query do not stay.
// If the codec reports none, the template formats remain in force and negotiation goes on with
// them.
static void gst_vdec_base_update_caps_format(GstVdecBase *self, GstCaps *caps)
{
    self->formats.clear();
    gint ret = self->decoder->GetParameter(GST_VIDEO_FORMAT, GST_ELEMENT(self));
    if (ret != GST_CODEC_OK || self->formats.empty()) {
        GST_ERROR_OBJECT(self, "get format failed %d", ret);
        return;
    }
    GValue list = G_VALUE_INIT;
    g_value_init(&list, GST_TYPE_LIST);
    for (uint32_t format : self->formats) {
        // Zero is GST_VIDEO_FORMAT_UNKNOWN and has no place in caps.
        if (format == 0) {
            continue;
        }
        GValue item = G_VALUE_INIT;
        g_value_init(&item, G_TYPE_STRING);
        g_value_set_string(&item, gst_video_format_to_string(static_cast<GstVideoFormat>(format)));
        gst_value_list_append_and_take_value(&list, &item);
    }
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        gst_structure_set_value(gst_caps_get_structure(caps, i), "format", &list);
    }
    g_value_unset(&list);
}

// Finds a picture format that both the codec and downstream accept. The template, narrowed to the
// codec's formats, is sent downstream as a filter; the first structure of the answer is fixed and
// its format stored and passed to the codec. Just the format is taken from the answer, while the
// size comes from the stream.
static gboolean gst_vdec_base_negotiate_format(GstVdecBase *self)
{
    GstPad *srcpad = GST_VIDEO_DECODER_SRC_PAD(self);
    CODEC_CHECK_RETURN(srcpad != nullptr, FALSE);
    CODEC_CHECK_RETURN(self->decoder != nullptr, FALSE);
    GST_DEBUG_OBJECT(self, "Negotiate format");
    // In performance mode gst_vdec_caps_fix_sink_caps has already chosen the format and told the
    // codec.
    if (self->performance_mode && self->pre_init_pool) {
        return TRUE;
    }
    GST_DEBUG_OBJECT(self, "Trying to negotiate a video format with downstream");
    GstCaps *templ_caps = gst_pad_get_pad_template_caps(srcpad);
    CODEC_CHECK_RETURN(templ_caps != nullptr, FALSE);
    templ_caps = gst_caps_make_writable(templ_caps);
    gst_vdec_base_update_caps_format(self, templ_caps);
    GstCaps *caps = gst_pad_peer_query_caps(srcpad, templ_caps);
    gst_caps_unref(templ_caps);
    CODEC_CHECK_RETURN(caps != nullptr, FALSE);
    if (gst_caps_is_empty(caps)) {
        gst_caps_unref(caps);
        // The negated string literal is always false, so this check fails on purpose and carries
        // its text as the message.
        CODEC_CHECK_RETURN(!"caps is empty", FALSE);
    }
    caps = gst_caps_fixate(gst_caps_truncate(caps));
    const gchar *format_string = gst_structure_get_string(gst_caps_get_structure(caps, 0), "format");
    GstVideoFormat format =
        format_string != nullptr ? gst_video_format_from_string(format_string) : GST_VIDEO_FORMAT_UNKNOWN;
    gst_caps_unref(caps);
    CODEC_CHECK_RETURN(format != GST_VIDEO_FORMAT_UNKNOWN, FALSE);
    self->format = format;
    CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->SetParameter(GST_VIDEO_FORMAT,
        GST_ELEMENT(self)), "setparameter", TRUE), FALSE);
    return TRUE;
}

// Runs the three steps in a fixed order: the format has to be known before the output state can be
// built, and the state's caps are what the base class puts into the allocation query that leads to
// gst_vdec_base_decide_allocation. The pad's reconfigure mark is cleared afterwards, since this
// negotiation has answered it.
static gboolean gst_vdec_base_negotiate(GstVdecBase *self)
{
    MediaTrace trace("VdecBase::Negotiate");
    CODEC_CHECK_RETURN(gst_vdec_base_negotiate_format(self), FALSE);
    CODEC_CHECK_RETURN(gst_vdec_base_set_outstate(self), FALSE);
    CODEC_CHECK_RETURN(gst_video_decoder_negotiate(GST_VIDEO_DECODER(self)), FALSE);
    (void)gst_pad_check_reconfigure(GST_VIDEO_DECODER_SRC_PAD(self));
    GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: negotiate end");
    return TRUE;
}

// ---- input path --------------------------------------------------------------

static gboolean gst_vdec_caps_fix_sink_caps(GstVdecBase *self)
{
    // Matches the player's sink caps with the source template and keeps the fixed result, whose
    // format then goes to the codec. The size has already been written into sink_caps by the
    // caller, so an empty intersection can mean that the size is outside the codec's limits.
    GstCaps *templ_caps = gst_pad_get_pad_template_caps(GST_VIDEO_DECODER_SRC_PAD(self));
    CODEC_CHECK_RETURN(templ_caps != nullptr, FALSE);
    GstCaps *pool_caps = gst_caps_intersect(self->sink_caps, templ_caps);
    // A codec that can swap the sides gets a second try with exchanged limits. With a template of
    // at most 1920 by 1080, a 1080x1920 stream does not match at first, but does once the limits
    // read 1080 by 1920.
    if (gst_caps_is_empty(pool_caps) && self->is_support_swap_width_height) {
        gst_caps_unref(pool_caps);
        templ_caps = gst_caps_make_writable(templ_caps);
        for (guint i = 0; i < gst_caps_get_size(templ_caps); ++i) {
            GstStructure *structure = gst_caps_get_structure(templ_caps, i);
            const GValue *width = gst_structure_get_value(structure, "width");
            const GValue *height = gst_structure_get_value(structure, "height");
            if (width == nullptr || height == nullptr) {
                continue;
            }
            GValue swapped_width = G_VALUE_INIT;
            GValue swapped_height = G_VALUE_INIT;
            g_value_init(&swapped_width, G_VALUE_TYPE(height));
            g_value_copy(height, &swapped_width);
            g_value_init(&swapped_height, G_VALUE_TYPE(width));
            g_value_copy(width, &swapped_height);
            gst_structure_take_value(structure, "width", &swapped_width);
            gst_structure_take_value(structure, "height", &swapped_height);
        }
        pool_caps = gst_caps_intersect(self->sink_caps, templ_caps);
    }
    gst_caps_unref(templ_caps);
    if (gst_caps_is_empty(pool_caps)) {
        gst_caps_unref(pool_caps);
        CODEC_CHECK_RETURN(!"caps intersect empty", FALSE);
    }
    pool_caps = gst_caps_fixate(pool_caps);
    CODEC_CHECK_RETURN(pool_caps != nullptr, FALSE);
    gst_caps_replace(&self->sink_caps, pool_caps);
    gst_caps_unref(pool_caps);
    const gchar *format_string = gst_structure_get_string(gst_caps_get_structure(self->sink_caps, 0), "format");
    GstVideoFormat format =
        format_string != nullptr ? gst_video_format_from_string(format_string) : GST_VIDEO_FORMAT_UNKNOWN;
    CODEC_CHECK_RETURN(format != GST_VIDEO_FORMAT_UNKNOWN, FALSE);
    self->format = format;
    CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->SetParameter(GST_VIDEO_FORMAT,
        GST_ELEMENT(self)), "setparameter", TRUE), FALSE);
    return TRUE;
}

// Prepares the surface pool while the caps are being set, before the first frame arrives. The
// player must have set both sink-caps and surface-pool by then. The order is needed: the size goes
// into the caps, the format is chosen from them, the codec fixes count and size, and the pool is
// configured with the result and activated.
static gboolean gst_vdec_base_surface_pre_init(GstVdecBase *self)
{
    GST_DEBUG_OBJECT(self, "surface pre init");
    CODEC_CHECK_RETURN(self->decoder != nullptr, FALSE);
    CODEC_CHECK_RETURN(self->sink_caps != nullptr && !gst_caps_is_empty(self->sink_caps), FALSE);
    CODEC_CHECK_RETURN(self->outpool != nullptr, FALSE);
    self->sink_caps = gst_caps_make_writable(self->sink_caps);
    gst_structure_set(gst_caps_get_structure(self->sink_caps, 0), "width", G_TYPE_INT, self->width, "height",
        G_TYPE_INT, self->height, nullptr);
    self->memtype = 0;
    CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->SetParameter(GST_VIDEO_SURFACE_INIT,
        GST_ELEMENT(self)), "GST_VIDEO_SURFACE_INIT", TRUE), FALSE);
    if (!gst_vdec_caps_fix_sink_caps(self)) {
        // Tells the player that its caps do not fit this stream; the FALSE below then makes
        // gst_vdec_base_set_format fail too.
        g_signal_emit(self, signals[SIGNAL_CAPS_FIX_ERROR], 0);
        return FALSE;
    }
    guint size = 0;
    (void)gst_vdec_base_update_out_port_def(self, &size);
    if (self->outpool != nullptr) {
        gst_vdec_base_update_out_pool(self, &self->outpool, self->sink_caps, size);
    }
    if (self->outpool != nullptr) {
        (void)gst_buffer_pool_set_active(self->outpool, TRUE);
    }
    self->pre_init_pool = TRUE;
    return TRUE;
}

// resolution_changed records that a message has gone out at least once since the last stop.
// gst_vdec_base_push_picture uses it to send one with the first picture if none was sent before.
static void gst_vdec_base_post_resolution_changed_message(GstVdecBase *self, gboolean post)
{
    if (!post) {
        return;
    }
    GstMessage *message = gst_message_new_resolution_changed(GST_OBJECT(self), self->width, self->height);
    if (message != nullptr) {
        (void)gst_element_post_message(GST_ELEMENT(self), message);
        self->resolution_changed = TRUE;
        GST_DEBUG_OBJECT(self, "post resolution changed message");
    }
}

// Takes over size, frame rate and codec data from the first caps and sets up the codec's input
// port. The port is read, written and read again, since the codec derives the buffer size from the
// stream's size. has_set_format is set near the end, so a failed attempt can be repeated with the
// next caps.
static gboolean gst_vdec_base_set_format(GstVideoDecoder *decoder, GstVideoCodecState *state)
{
    GstVdecBase *self = GST_VDEC_BASE(decoder);
    // Later caps are accepted without effect until the element is stopped. A new picture size is
    // then announced by the codec itself and handled in gst_vdec_base_format_change.
    if (self->prepared || self->has_set_format) {
        return TRUE;
    }
    CODEC_CHECK_RETURN(self->decoder != nullptr && state != nullptr, FALSE);
    CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->GetParameter(GST_VIDEO_INPUT_COMMON,
        GST_ELEMENT(self)), "GetParameter", TRUE), FALSE);
    GST_INFO_OBJECT(self, "Input params is min buffer count %u, buffer count %u, buffer size is %u",
        self->input.min_buffer_cnt, self->input.buffer_cnt, self->input.buffer_size);
    GST_DEBUG_OBJECT(self, "Setting new caps");

    GstVideoInfo *info = &state->info;
    gint width = GST_VIDEO_INFO_WIDTH(info);
    // For video whose fields come in separate buffers this is the height of one field, 540 for a
    // 1080-line picture; otherwise it is the full height.
    gint height = GST_VIDEO_INFO_FIELD_HEIGHT(info);
    gboolean update = FALSE;
    // An update is due for a new non-zero width or height, or when the size matches but no frame
    // rate is stored yet. The second case catches a first stream of 1920x1080 at 30/1: it equals
    // the start values, yet its rate would be lost without this test.
    if (width != self->width || height != self->height) {
        update = width != 0;
    } else if (GST_VIDEO_INFO_FPS_N(info) != 0 && self->frame_rate < 1e-6f && self->frame_rate > -1e-6f &&
               self->width != 0) {
        update = TRUE;
    }
    if (update && height != 0) {
        self->width = width;
        self->height = height;
        self->real_stride = width;
        self->real_stride_height = height;
        // Avoids a division by zero when the caps hold no denominator. A rate of 30000/1001 is
        // stored as about 29.97.
        gint fps_d = GST_VIDEO_INFO_FPS_D(info) != 0 ? GST_VIDEO_INFO_FPS_D(info) : 1;
        self->frame_rate = static_cast<gfloat>(GST_VIDEO_INFO_FPS_N(info)) / static_cast<gfloat>(fps_d);
        gst_vdec_base_post_resolution_changed_message(self, TRUE);
        GST_DEBUG_OBJECT(self, "width: %d, height: %d, frame_rate: %.3f", self->width, self->height,
            self->frame_rate);
    }
    GST_DEBUG_OBJECT(self, "Setting input port definition");
    CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->SetParameter(GST_VIDEO_INPUT_COMMON,
        GST_ELEMENT(self)), "setparameter", TRUE), FALSE);
    CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->GetParameter(GST_VIDEO_INPUT_COMMON,
        GST_ELEMENT(self)), "GetParameter", TRUE), FALSE);
    if (self->input_state != nullptr) {
        gst_video_codec_state_unref(self->input_state);
    }
    self->input_state = gst_video_codec_state_ref(state);
    if (self->performance_mode) {
        CODEC_CHECK_RETURN(gst_vdec_base_surface_pre_init(self), FALSE);
    }
    self->has_set_format = TRUE;
    // Comparing the buffers by address keeps codec data that is already stored from being sent to
    // the codec a second time.
    if (state->codec_data != nullptr && state->codec_data != self->codec_data) {
        gst_buffer_replace(&self->codec_data, state->codec_data);
        self->codec_data_update = TRUE;
    }
    return TRUE;
}

// Computes the average over the run so far, not over the last frame. N frames span N - 1
// intervals: three frames at 0, 33333 and 66666 us give 66666 / 2 = 33333 us, or about 30 frames a
// second. The first frame sets the start time and returns, which also keeps the divisor from being
// 0.
static void gst_vdec_base_update_statistics(GstVdecBase *self, GstVdecBasePort &port, const char *side)
{
    gint64 now = g_get_monotonic_time();
    port.frame_cnt++;
    if (port.frame_cnt == 1) {
        port.first_frame_time = now;
        return;
    }
    port.last_frame_time = now;
    gint64 interval = port.last_frame_time - port.first_frame_time;
    gint64 per_frame = interval / (port.frame_cnt - 1);
    gdouble rate = per_frame > 0 ? 1000000.0 / static_cast<gdouble>(per_frame) : 0.0;
    GST_DEBUG_OBJECT(self, "Decoder %s Time interval %li us, frame count %li ,every frame time %li us, frame rate %.9f",
        side, static_cast<long>(interval), static_cast<long>(port.frame_cnt), static_cast<long>(per_frame), rate);
}

// Inserts a timestamp keeping the list ascending and free of duplicates.
static void gst_vdec_base_insert_pts(GstVdecBase *self, uint64_t pts)
{
    g_mutex_lock(&self->pts_lock);
    GST_DEBUG_OBJECT(self, "Input frame pts %lu", static_cast<unsigned long>(pts));
    // The common case of a rising timestamp is appended without a search, and last_pts moves in
    // this case alone. A late one is sorted in: 80 arriving at the list 0, 40, 120 goes before
    // 120. Equal values are kept once, so several slices with the timestamp of one picture leave
    // one entry.
    if (self->pts_list.empty() || pts > self->pts_list.back()) {
        self->pts_list.push_back(pts);
        self->last_pts = pts;
    } else {
        auto it = std::lower_bound(self->pts_list.begin(), self->pts_list.end(), pts);
        if (it == self->pts_list.end() || *it != pts) {
            self->pts_list.insert(it, pts);
        }
    }
    g_mutex_unlock(&self->pts_lock);
}

static void gst_vdec_base_dump_input(GstVdecBase *self, GstBuffer *buffer)
{
    if (!self->input.enable_dump) {
        return;
    }
    if (self->svp_mode != -1) {
        // The input has been decrypted in place: writing it would store
        // protected content in the clear.
        GST_WARNING_OBJECT(self, "Dump input buffer refused for protected input");
        return;
    }
    GST_DEBUG_OBJECT(self, "Dump input buffer");
    if (self->input.dump_file == nullptr) {
        // The instance id in the name keeps decoders that run at the same time from writing to the
        // same file.
        std::string path = gst_media_dump_dir() + "vdecbase-in-" + std::to_string(gst_codec_instance_id(self)) + ".es";
        self->input.dump_file = fopen(path.c_str(), "wb+");
        if (self->input.dump_file == nullptr) {
            GST_ERROR_OBJECT(self, "open file failed");
            return;
        }
    }
    GstMapInfo info = GST_MAP_INFO_INIT;
    if (gst_buffer_map(buffer, &info, GST_MAP_READ)) {
        (void)fwrite(info.data, 1, info.size, self->input.dump_file);
        (void)fflush(self->input.dump_file);
        gst_buffer_unmap(buffer, &info);
    }
}

// Copies one buffer into a buffer of the input pool and pushes that to the codec. It blocks while
// the codec holds the pool's buffers, which is why the stream lock is not held here. The reference
// to the pool buffer is dropped on each path, and the source stays with the caller.
static gint gst_vdec_base_push_input_buffer_with_copy(GstVdecBase *self, GstBuffer *src, gboolean is_codec_data)
{
    MediaTrace trace("VdecBase::InputCopy");
    GstVdecBaseClass *kclass = GST_VDEC_BASE_GET_CLASS(self);
    GstBuffer *dst = nullptr;
    if (self->inpool == nullptr || gst_buffer_pool_acquire_buffer(self->inpool, &dst, nullptr) != GST_FLOW_OK ||
        dst == nullptr) {
        // A pool that gives nothing is taken as flushing, because setting the pool to flushing is
        // how a blocked acquisition is ended. The caller then returns GST_FLOW_FLUSHING instead of
        // an error.
        return GST_CODEC_FLUSH;
    }
    GstMapInfo dst_info = GST_MAP_INFO_INIT;
    GstMapInfo src_info = GST_MAP_INFO_INIT;
    GstBufferTypeMeta *meta = gst_buffer_get_buffer_type_meta(dst);
    if (meta == nullptr || !gst_buffer_map(dst, &dst_info, GST_MAP_WRITE)) {
        gst_buffer_unref(dst);
        return GST_CODEC_ERROR;
    }
    if (!gst_buffer_map(src, &src_info, GST_MAP_READ)) {
        gst_buffer_unmap(dst, &dst_info);
        gst_buffer_unref(dst);
        return GST_CODEC_ERROR;
    }
    gboolean ok = TRUE;
    uint32_t length = 0;
    // A subclass with a parser converts the data while copying, and is told whether it has codec
    // data or a frame before it. Otherwise the bytes are copied as they are, and input larger than
    // the pool buffer is refused.
    if (kclass->parser != nullptr) {
        ParseMeta parse_meta = {src_info, dst_info, is_codec_data != FALSE, length};
        ok = kclass->parser(self, parse_meta);
    } else if (src_info.size <= dst_info.size) {
        memcpy(dst_info.data, src_info.data, src_info.size);
        length = static_cast<uint32_t>(src_info.size);
    } else {
        GST_ERROR_OBJECT(self, "input of %zu bytes does not fit %zu", src_info.size, dst_info.size);
        ok = FALSE;
    }
    gst_buffer_unmap(src, &src_info);
    gst_buffer_unmap(dst, &dst_info);
    if (!ok) {
        GST_ERROR_OBJECT(self, "input copy failed");
        gst_buffer_unref(dst);
        return GST_CODEC_ERROR;
    }
    // Both the meta and the buffer get the real length, since a pool buffer has the full capacity
    // and the codec would otherwise read stale bytes behind the data.
    meta->length = length;
    gst_buffer_set_size(dst, length);
    GST_BUFFER_PTS(dst) = GST_BUFFER_PTS(src);
    GST_BUFFER_DTS(dst) = GST_BUFFER_DTS(src);
    GST_BUFFER_DURATION(dst) = GST_BUFFER_DURATION(src);
    GST_DEBUG_OBJECT(self, "Input frame pts %lu", static_cast<unsigned long>(GST_BUFFER_PTS(dst)));
    gst_vdec_base_dump_input(self, dst);
    gint ret = self->decoder->PushInputBuffer(dst);
    gst_buffer_unref(dst);
    return ret;
}

// Copy or hand over one buffer; called without the stream lock.
static gint gst_vdec_base_push_to_codec(GstVdecBase *self, GstBuffer *buffer)
{
    // Shared-memory buffers go to the codec directly, as do others when the codec does not ask for
    // a copy.
    if (!gst_vdec_check_ashmem_buffer(buffer) && self->input_need_copy) {
        if (self->codec_data_update && self->codec_data != nullptr) {
            // Cleared before the push, so the codec data goes ahead of one frame and is not
            // repeated. If pushing it fails, the frame is not sent either.
            self->codec_data_update = FALSE;
            gint ret = gst_vdec_base_push_input_buffer_with_copy(self, self->codec_data, TRUE);
            if (ret != GST_CODEC_OK) {
                return ret;
            }
        }
        return gst_vdec_base_push_input_buffer_with_copy(self, buffer, FALSE);
    }
    gst_vdec_base_dump_input(self, buffer);
    return self->decoder->PushInputBuffer(buffer);
}

// Takes one input buffer through timestamp bookkeeping, slice gathering and decryption to the
// codec. It is entered and left with the stream lock held, but releases it around the push. The
// caller keeps its reference to the input; the local buffer is a reference of its own.
static GstFlowReturn gst_vdec_base_push_input_buffer(GstVdecBase *self, GstBuffer *input)
{
    MediaTrace trace("VdecBase::PushInputBuffer");
    GstVdecBaseClass *kclass = GST_VDEC_BASE_GET_CLASS(self);
    gst_vdec_base_update_statistics(self, self->input, "Input");
    if (GST_BUFFER_PTS_IS_VALID(input)) {
        gst_vdec_base_insert_pts(self, GST_BUFFER_PTS(input));
    }
    GstProtectionMeta *protection = gst_buffer_get_protection_meta(input);
    if (protection != nullptr && protection->info != nullptr) {
        // The protection data is copied because the input's meta goes away with the buffer; the
        // copy stays until the next protected buffer or finalize.
        if (self->drm_info != nullptr) {
            gst_structure_free(self->drm_info);
        }
        self->drm_info = gst_structure_copy(protection->info);
    }
    GstBuffer *buffer = nullptr;
    // In the player scene a picture can arrive in several slices. The subclass collects them and
    // sets ready once a whole picture is there; until then nothing is pushed and the call ends
    // with GST_FLOW_OK. The gathered buffer takes the times of the slice that completed it.
    if (kclass->handle_slice_buffer != nullptr && self->player_scene) {
        bool ready = false;
        GstBuffer *gathered = kclass->handle_slice_buffer(self, input, ready, false);
        if (ready && gathered != nullptr) {
            buffer = gathered;
            GST_BUFFER_PTS(buffer) = GST_BUFFER_PTS(input);
            GST_BUFFER_DTS(buffer) = GST_BUFFER_DTS(input);
            GST_BUFFER_DURATION(buffer) = GST_BUFFER_DURATION(input);
        } else if (gathered != nullptr) {
            gst_buffer_unref(gathered);
        }
    } else {
        buffer = gst_buffer_ref(input);
    }
    if (buffer == nullptr) {
        GST_DEBUG_OBJECT(self, "buffer is null");
        return GST_FLOW_OK;
    }
    if (self->svp_mode != -1) {
        // Decryption works in place, and the buffer may be shared with upstream, so a private one
        // is made first if needed.
        buffer = gst_buffer_make_writable(buffer);
        (void)gst_vdec_base_drm_cenc_decrypt(GST_ELEMENT(self), buffer);
    }
    // The push can block until the codec frees an input buffer, and it may free none before its
    // pictures are taken away. The output loop needs the stream lock to deliver a picture, so
    // holding it here could stop both sides.
    GST_VIDEO_DECODER_STREAM_UNLOCK(self);
    gint ret = gst_vdec_base_push_to_codec(self, buffer);
    gst_buffer_unref(buffer);
    GST_VIDEO_DECODER_STREAM_LOCK(self);
    if (ret == GST_CODEC_OK) {
        return GST_FLOW_OK;
    }
    if (ret == GST_CODEC_FLUSH) {
        GST_DEBUG_OBJECT(self, "Flushing");
        return GST_FLOW_FLUSHING;
    }
    GST_ELEMENT_WARNING(self, STREAM, DECODE, ("Hardware decoder error!"), ("pull"));
    return GST_FLOW_ERROR;
}

// Creates the two shared regions that decryption works with, both as large as an input buffer.
// buffer_size has to be known, so this comes after the input port is set up. Existing regions are
// kept, including across a stop, until finalize closes them.
static void gst_vdec_base_create_drm_regions(GstVdecBase *self)
{
    if (self->drm_ashmem_infd == -1) {
        self->drm_ashmem_infd = MIVO::AshmemCreate("drm_ashmem_in", self->input.buffer_size);
    }
    if (self->drm_ashmem_outfd == -1) {
        self->drm_ashmem_outfd = MIVO::AshmemCreate("drm_ashmem_out", self->input.buffer_size);
    }
}

// Makes everything ready for the codec start: negotiation, input buffers, output buffers. It runs
// with the first frame and again after a failure. The flushing checks between the steps leave
// early when a flush came in the meantime.
static GstFlowReturn gst_vdec_base_prepare(GstVdecBase *self)
{
    GST_DEBUG_OBJECT(self, "Prepare");
    if (!gst_vdec_base_negotiate(self)) {
        return GST_FLOW_ERROR;
    }
    if (gst_vdec_base_is_flushing(self)) {
        return GST_FLOW_FLUSHING;
    }
    {
        MediaTrace trace("VdecBase::AllocateInputBuffer");
        // A pool is already there if upstream's allocation query reached
        // gst_vdec_base_propose_allocation, which also registered its buffers with the codec.
        if (self->inpool == nullptr) {
            CODEC_CHECK_RETURN(self->input_state != nullptr, GST_FLOW_ERROR);
            CODEC_CHECK_RETURN(gst_vdec_base_make_in_pool(self, self->input_state->caps), GST_FLOW_ERROR);
            CODEC_CHECK_RETURN(gst_vdec_base_allocate_in_buffers(self), GST_FLOW_ERROR);
        }
        gst_vdec_base_create_drm_regions(self);
    }
    CODEC_CHECK_RETURN(gst_vdec_base_allocate_out_buffers(self), GST_FLOW_ERROR);
    if (gst_vdec_base_is_flushing(self)) {
        return GST_FLOW_FLUSHING;
    }
    // Set when all steps have succeeded, so an attempt cut short is made anew with the next frame.
    self->prepared = TRUE;
    return GST_FLOW_OK;
}

// Input frames are not matched with pictures: the loop makes a frame of its own for each picture.
// Without this the base class would keep every input frame in its list for good. Releasing a frame
// uses up the reference from the list, so just the list itself is freed.
static void gst_vdec_base_clean_all_frames(GstVideoDecoder *decoder)
{
    GList *frames = gst_video_decoder_get_frames(decoder);
    for (GList *item = frames; item != nullptr; item = item->next) {
        gst_video_decoder_release_frame(decoder, static_cast<GstVideoCodecFrame *>(item->data));
    }
    g_list_free(frames);
    GST_DEBUG_OBJECT(decoder, "Clean all frames");
}

// Brings the element up step by step on the first frame and pushes the input. After a flush start
// prepared is still TRUE but decoder_start is FALSE, so the codec is started again without a new
// negotiation.
static GstFlowReturn gst_vdec_base_handle_frame_locked(GstVdecBase *self, GstVideoCodecFrame *frame)
{
    GstVdecBaseClass *kclass = GST_VDEC_BASE_GET_CLASS(self);
    if (self->input.first_frame) {
        GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: first in frame");
        self->input.first_frame = FALSE;
    }
    if (gst_vdec_base_is_flushing(self)) {
        return GST_FLOW_FLUSHING;
    }
    // The current frame is in the base class's list as well; the caller still holds a reference,
    // so its input buffer stays valid below.
    gst_vdec_base_clean_all_frames(GST_VIDEO_DECODER(self));
    if (kclass->bypass_frame != nullptr && self->player_scene && kclass->bypass_frame(self, frame)) {
        GST_DEBUG_OBJECT(self, "frame dropped before the first key frame");
        return GST_FLOW_OK;
    }
    if (!self->prepared) {
        GstFlowReturn ret = gst_vdec_base_prepare(self);
        if (ret != GST_FLOW_OK) {
            return ret;
        }
    }
    if (!self->decoder_start) {
        if (!gst_codec_return_is_ok(self, self->decoder->Start(), "start", TRUE)) {
            return GST_FLOW_ERROR;
        }
        self->decoder_start = TRUE;
        self->is_eos_state = FALSE;
        GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: start end");
    }
    GstPad *srcpad = GST_VIDEO_DECODER_SRC_PAD(self);
    // Also restarts a loop that paused itself after a flush or an end of stream. The task is
    // started after the codec, so its first pull meets a running codec.
    if (gst_pad_get_task_state(srcpad) != GST_TASK_STARTED &&
        !gst_pad_start_task(srcpad, reinterpret_cast<GstTaskFunction>(gst_vdec_base_loop), self, nullptr)) {
        GST_ERROR_OBJECT(self, "start output task failed");
        return GST_FLOW_ERROR;
    }
    if (frame->input_buffer == nullptr) {
        return GST_FLOW_OK;
    }
    return gst_vdec_base_push_input_buffer(self, frame->input_buffer);
}

// The base class hands over a reference to the frame, which has to be dropped on each way out,
// errors included. gst_vdec_base_handle_frame_locked therefore does not unref it.
static GstFlowReturn gst_vdec_base_handle_frame(GstVideoDecoder *decoder, GstVideoCodecFrame *frame)
{
    GstVdecBase *self = GST_VDEC_BASE(decoder);
    CODEC_CHECK_RETURN(frame != nullptr, GST_FLOW_ERROR);
    if (self->decoder == nullptr) {
        gst_video_codec_frame_unref(frame);
        CODEC_CHECK_RETURN(self->decoder != nullptr, GST_FLOW_ERROR);
    }
    MediaTrace trace("VdecBase::HandleFrame");
    GstFlowReturn ret = gst_vdec_base_handle_frame_locked(self, frame);
    gst_video_codec_frame_unref(frame);
    return ret;
}

// Pushes what is left of the input, then an end-of-stream mark, and waits until the output loop
// has delivered the last picture. It is called with the stream lock held and returns with it held.
// A timeout is logged but does not turn the result into an error.
static GstFlowReturn gst_vdec_base_finish(GstVideoDecoder *decoder)
{
    GstVdecBase *self = GST_VDEC_BASE(decoder);
    GstVdecBaseClass *kclass = GST_VDEC_BASE_GET_CLASS(self);
    CODEC_CHECK_RETURN(self->decoder != nullptr, GST_FLOW_ERROR);
    GST_DEBUG_OBJECT(self, "Finish codec start");
    // Without a running loop no one would report the end of the drain, and the wait below would
    // last until its deadline.
    if (gst_pad_get_task_state(GST_VIDEO_DECODER_SRC_PAD(self)) != GST_TASK_STARTED) {
        GST_DEBUG_OBJECT(self, "vdec not start yet");
        return GST_FLOW_OK;
    }
    GstBuffer *last = nullptr;
    if (kclass->handle_slice_buffer != nullptr && self->player_scene) {
        bool ready = false;
        // The last argument tells the subclass that no more input comes, so it hands over the
        // slices gathered so far. Without ready the buffer is dropped.
        last = kclass->handle_slice_buffer(self, nullptr, ready, true);
        if (!ready && last != nullptr) {
            gst_buffer_unref(last);
            last = nullptr;
        }
    }
    // The loop needs the stream lock to deliver the remaining pictures, so it is given up for the
    // whole wait.
    GST_VIDEO_DECODER_STREAM_UNLOCK(self);
    if (last != nullptr) {
        if (self->svp_mode != -1) {
            last = gst_buffer_make_writable(last);
            (void)gst_vdec_base_drm_cenc_decrypt(GST_ELEMENT(self), last);
        }
        (void)gst_codec_return_is_ok(self, gst_vdec_base_push_to_codec(self, last), "Finish push buffer failed",
            FALSE);
        gst_buffer_unref(last);
    }
    GstFlowReturn flow = GST_FLOW_OK;
    // Held from before the end mark is pushed until the wait begins. The loop takes the same lock
    // to clear draining, so it cannot do so unnoticed in between.
    g_mutex_lock(&self->drain_lock);
    self->draining = TRUE;
    gint ret = self->decoder->PushInputBuffer(nullptr);
    if (ret != GST_CODEC_OK) {
        GST_ERROR_OBJECT(self, "push end of stream failed %d", ret);
        self->draining = FALSE;
        flow = GST_FLOW_ERROR;
    } else {
        gint64 wait_us = kDrainMaxUs;
        if (self->frame_rate > 0.0f) {
            // The time of 30 frames, kept between 2 and 5 seconds. At 30 frames a second it is 1 s
            // and is raised to 2 s; at 10 it is 3 s; at 5 it would be 6 s and is cut to 5 s.
            wait_us = static_cast<gint64>(30000000.0 / static_cast<gdouble>(self->frame_rate));
            wait_us = std::max(kDrainMinUs, std::min(kDrainMaxUs, wait_us));
        }
        GST_DEBUG_OBJECT(self, "Waiting until codec is drained, wait %li us", static_cast<long>(wait_us));
        gint64 deadline = g_get_monotonic_time() + wait_us;
        gboolean signalled = TRUE;
        while (self->draining) {
            if (!g_cond_wait_until(&self->drain_cond, &self->drain_lock, deadline)) {
                // The loop may have finished just as the deadline passed, so the flag decides and
                // not the result of the wait.
                signalled = !self->draining;
                break;
            }
        }
        if (signalled) {
            GST_DEBUG_OBJECT(self, "finish zoqa end");
        } else {
            GST_ERROR_OBJECT(self, "Drain timed out");
            self->draining = FALSE;
        }
    }
    g_mutex_unlock(&self->drain_lock);
    GST_VIDEO_DECODER_STREAM_LOCK(self);
    return flow;
}

// Delivers the pictures still inside the codec and then empties it, so that it can take new data.
// The flush also raises the generation, which makes the loop drop a picture pulled before it. The
// result is that of the finish step.
static GstFlowReturn gst_vdec_base_drain(GstVideoDecoder *decoder)
{
    GST_DEBUG_OBJECT(decoder, "Draining codec start");
    GstFlowReturn ret = gst_vdec_base_finish(decoder);
    (void)gst_vdec_base_flush(decoder);
    GST_DEBUG_OBJECT(decoder, "Draining codec end");
    return ret;
}

// Reacts to events from upstream before, or in the case of a flush stop around, the parent's
// handling. A flush start stops the codec and marks older pictures as stale; the flush stop waits
// for them to be gone and reopens the input.
static gboolean gst_vdec_base_event(GstVideoDecoder *decoder, GstEvent *event)
{
    GstVdecBase *self = GST_VDEC_BASE(decoder);
    GstVdecBaseClass *kclass = GST_VDEC_BASE_GET_CLASS(self);
    GST_DEBUG_OBJECT(self, "Gst_vdec_base_sink_event, type=%s", GST_EVENT_TYPE_NAME(event));
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_EOS:
            // Tells gst_vdec_base_free_codec_buffers that the stream has ended, so it need not
            // flush. The next codec start clears it.
            self->is_eos_state = TRUE;
            break;
        case GST_EVENT_FLUSH_START:
            GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: flush start");
            if (self->prepared) {
                // Taken before the stream lock, as in the state change, because a format change in
                // the loop holds it while negotiating under the stream lock.
                g_mutex_lock(&self->format_change_lock);
                GST_VIDEO_DECODER_STREAM_LOCK(self);
                // Under the stream lock: the input buffers are not being
                // handed to the codec right now.
                gst_vdec_base_set_in_pool_flushing(self, TRUE);
                if (kclass->flush_cache_slice_buffer != nullptr) {
                    // Slices gathered before the flush would otherwise be joined with those of the
                    // first picture after it.
                    kclass->flush_cache_slice_buffer(self);
                }
                gst_vdec_base_set_flushing(self, TRUE);
                // Makes the next frame start the codec again. prepared is left as it is, so the
                // negotiated buffers are used further.
                self->decoder_start = FALSE;
                self->idr_frame = FALSE;
                if (self->decoder != nullptr) {
                    (void)self->decoder->Flush(GST_CODEC_ALL);
                }
                // Again: a pull begun before the codec's flush took hold may
                // bring a picture of before it under the first one.
                gst_vdec_base_set_flushing(self, TRUE);
                GST_VIDEO_DECODER_STREAM_UNLOCK(self);
                g_mutex_unlock(&self->format_change_lock);
            } else {
                // Nothing has been handed to the codec yet, so the mark is enough: a prepare in
                // progress sees it and stops.
                gst_vdec_base_set_flushing(self, TRUE);
            }
            break;
        case GST_EVENT_FLUSH_STOP: {
            // Has to come before the parent forwards the event. Downstream still refuses data now,
            // so a push of an old picture ends soon and cannot slip in after the flush stop.
            gst_vdec_base_wait_stale_push(self);
            // The parent's handler calls gst_vdec_base_flush, which leaves the codec alone while
            // this is TRUE.
            self->flushing_stoping = TRUE;
            gst_vdec_base_set_in_pool_flushing(self, FALSE);
            gboolean ret = GST_VIDEO_DECODER_CLASS(gst_vdec_base_parent_class)->sink_event(decoder, event);
            g_mutex_lock(&self->pts_lock);
            // These timestamps belong to input that the flush threw away. In player mode they
            // would otherwise be given to the first new pictures.
            self->pts_list.clear();
            self->last_pts = GST_CLOCK_TIME_NONE;
            g_mutex_unlock(&self->pts_lock);
            gst_vdec_base_set_flushing(self, FALSE);
            self->flushing_stoping = FALSE;
            GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: flush stop");
            // Returns directly, because the event has already been given to the parent and must
            // not be forwarded twice.
            return ret;
        }
        default:
            break;
    }
    return GST_VIDEO_DECODER_CLASS(gst_vdec_base_parent_class)->sink_event(decoder, event);
}

// ---- output loop ---------------------------------------------------------------

static void gst_vdec_base_pause_loop(GstVdecBase *self)
{
    GST_DEBUG_OBJECT(self, "Pause loop start");
    g_mutex_lock(&self->drain_lock);
    // A paused loop can no longer report the end of a drain, so a waiting gst_vdec_base_finish is
    // released first. The function takes drain_lock itself; callers must not hold it.
    if (self->draining) {
        self->draining = FALSE;
        g_cond_broadcast(&self->drain_cond);
    }
    g_mutex_unlock(&self->drain_lock);
    (void)gst_pad_pause_task(GST_VIDEO_DECODER_SRC_PAD(self));
    GST_DEBUG_OBJECT(self, "pause loop end");
}

// Used where the output cannot go on. Downstream would otherwise wait for pictures that do not
// come; the end-of-stream event lets it finish.
static void gst_vdec_base_push_eos_and_pause(GstVdecBase *self)
{
    (void)gst_pad_push_event(GST_VIDEO_DECODER_SRC_PAD(self), gst_event_new_eos());
    gst_vdec_base_pause_loop(self);
}

// FALSE when the pass ends here (the task is then paused).
static gboolean gst_vdec_base_push_out_buffers(GstVdecBase *self)
{
    MediaTrace trace("VdecBase::PushOutputBuffer");
    GST_DEBUG_OBJECT(self, "Push out buffers");
    GstBufferPool *pool = gst_video_decoder_get_buffer_pool(GST_VIDEO_DECODER(self));
    if (pool == nullptr) {
        GST_ERROR_OBJECT(self, "no output pool");
        gst_vdec_base_pause_loop(self);
        return FALSE;
    }
    GstBufferPoolAcquireParams params = {};
    // Wait for a free buffer only while the codec holds none. Holding any,
    // the codec can still deliver through the pull below, while a blocking
    // acquisition would wait for downstream to give back a buffer that it
    // keeps until it gets the next picture: a hang.
    if (self->coding_outbuf_cnt > 0) {
        params.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
    }
    gboolean go_on = TRUE;
    while (true) {
        GstBuffer *buffer = nullptr;
        GstFlowReturn flow = gst_buffer_pool_acquire_buffer(pool, &buffer, &params);
        // With the DONTWAIT flag this result stands for an empty pool, not for the end of the
        // stream: the free buffers have been handed over, and the pass goes on to the pull.
        if (flow == GST_FLOW_EOS) {
            GST_DEBUG_OBJECT(self, "coding buffers %u", self->coding_outbuf_cnt);
            break;
        }
        if (flow != GST_FLOW_OK) {
            // A flushing pool is part of a normal stop or format change and is not reported. Other
            // failures post an error; in both cases the loop is paused.
            if (flow != GST_FLOW_FLUSHING) {
                GST_ELEMENT_ERROR(self, STREAM, DECODE, ("hardware decoder error!"), ("acquire buffer"));
            }
            go_on = FALSE;
            break;
        }
        if (buffer == nullptr) {
            go_on = FALSE;
            break;
        }
        gint ret = self->decoder->PushOutputBuffer(buffer);
        // A codec that keeps no buffer (its output stopped for a format
        // change) would get the same one back at once: pull instead.
        gboolean kept = GST_MINI_OBJECT_REFCOUNT_VALUE(buffer) > 1;
        gst_buffer_unref(buffer);
        if (ret == GST_CODEC_FLUSH || !gst_codec_return_is_ok(self, ret, "push buffer", TRUE)) {
            go_on = FALSE;
            break;
        }
        if (!kept) {
            break;
        }
        // The codec now holds at least one buffer, so the rest of the free ones are collected
        // without blocking, even if the first acquisition was allowed to wait.
        params.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
        self->coding_outbuf_cnt++;
    }
    gst_object_unref(pool);
    if (!go_on) {
        gst_vdec_base_pause_loop(self);
    }
    return go_on;
}

// Describes where the planes lie in the codec's buffer. Both planes of NV12 and NV21 have the same
// stride, and the second starts behind the padded first: with a stride of 1920 and a stride height
// of 1088 at byte 2088960, not at 1920 * 1080.
static void gst_vdec_base_update_video_meta(GstVdecBase *self, GstBuffer *buffer)
{
    GST_DEBUG_OBJECT(self, "stride is %d, stride_height is %d", self->real_stride, self->real_stride_height);
    GstVideoMeta *meta = gst_buffer_get_video_meta(buffer);
    if (meta != nullptr) {
        meta->width = static_cast<guint>(self->width);
        meta->height = static_cast<guint>(self->height);
        meta->offset[0] = 0;
        meta->stride[0] = self->real_stride;
        meta->stride[1] = self->real_stride;
        meta->offset[1] = static_cast<gsize>(self->real_stride) * static_cast<gsize>(self->real_stride_height);
    } else {
        (void)gst_buffer_add_video_meta(buffer, GST_VIDEO_FRAME_FLAG_NONE, self->format,
            static_cast<guint>(self->width), static_cast<guint>(self->height));
    }
}

// Builds a frame by hand, since the picture is not tied to an input frame of the base class. The
// frame takes over the reference to the buffer and is itself used up by
// gst_video_decoder_finish_frame. Fields not set here are zero.
static GstVideoCodecFrame *gst_vdec_base_new_frame(GstVdecBase *self, GstBuffer *buffer)
{
    GST_DEBUG_OBJECT(self, "New frame");
    GstVideoCodecFrame *frame = g_slice_new0(GstVideoCodecFrame);
    frame->ref_count = 1;
    frame->dts = GST_CLOCK_TIME_NONE;
    frame->duration = GST_CLOCK_TIME_NONE;
    frame->output_buffer = buffer;
    g_mutex_lock(&self->pts_lock);
    if (self->player_mode) {
        // Pictures leave the codec in display order while input comes in decoding order. Taking
        // the smallest stored timestamp fits the two together: input at 0, 120, 40, 80 is given
        // out as 0, 40, 80, 120. When the list is empty, the highest appended value is repeated.
        if (!self->pts_list.empty()) {
            frame->pts = self->pts_list.front();
            self->pts_list.pop_front();
            GST_DEBUG_OBJECT(self, "Pts %lu", static_cast<unsigned long>(frame->pts));
        } else {
            frame->pts = self->last_pts;
        }
    } else {
        frame->pts = GST_BUFFER_PTS(buffer);
    }
    g_mutex_unlock(&self->pts_lock);
    return frame;
}

static void gst_vdec_base_dump_output(GstVdecBase *self, GstBuffer *buffer)
{
    if (!self->output.enable_dump) {
        return;
    }
    GST_DEBUG_OBJECT(self, "Dump output buffer");
    if (self->output.dump_file == nullptr) {
        std::string path =
            gst_media_dump_dir() + "vdecbase-out-" + std::to_string(gst_codec_instance_id(self)) + ".yuv";
        self->output.dump_file = fopen(path.c_str(), "wb+");
        if (self->output.dump_file == nullptr) {
            GST_DEBUG_OBJECT(self, "open file failed");
            return;
        }
    }
    // Takes the first size that is known: the stride in use, then the codec's stride, then the
    // picture's width. The height below follows the same order.
    gint32 w = self->real_stride != 0 ? self->real_stride : (self->stride != 0 ? self->stride : self->width);
    gint32 h = self->real_stride_height != 0 ? self->real_stride_height
                                             : (self->stride_height != 0 ? self->stride_height : self->height);
    GstMapInfo info = GST_MAP_INFO_INIT;
    if (gst_buffer_map(buffer, &info, GST_MAP_READ)) {
        // A 4:2:0 picture takes one and a half times its luma plane: 1920 * 1088 * 3 / 2 = 3133440
        // bytes. Writing no more than this leaves out padding at the buffer's end, and min keeps
        // the write within what is mapped. A negative size counts as 0.
        gsize limit = static_cast<gsize>(std::max(w, 0)) * static_cast<gsize>(std::max(h, 0)) * 3 / 2;
        (void)fwrite(info.data, 1, std::min(info.size, limit), self->output.dump_file);
        (void)fflush(self->output.dump_file);
        gst_buffer_unmap(buffer, &info);
    }
}

// Delivers one pulled picture downstream and takes over the reference to its buffer on each path.
// A flushing result just pauses the loop, as a later frame starts it again; an end of stream or an
// error also sends the end-of-stream event.
static void gst_vdec_base_push_picture(GstVdecBase *self, GstBuffer *buffer)
{
    MediaTrace trace("VdecBase::PushBufferToSurfaceSink");
    GST_DEBUG_OBJECT(self, "Push output buffer");
    if (!gst_video_decoder_need_decode(GST_VIDEO_DECODER(self))) {
        GST_INFO_OBJECT(self, "only need one frame!");
        if (buffer != nullptr) {
            gst_buffer_unref(buffer);
        }
        return;
    }
    if (buffer == nullptr) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "buffer != nullptr");
        gst_vdec_base_push_eos_and_pause(self);
        return;
    }
    gst_vdec_base_update_video_meta(self, buffer);
    GstVideoCodecFrame *frame = gst_vdec_base_new_frame(self, buffer);
    gst_vdec_base_update_statistics(self, self->output, "Output");
    // Covers a stream whose size equals the start values and that has no frame rate:
    // gst_vdec_base_set_format then saw nothing new and posted nothing.
    if (!self->resolution_changed) {
        gst_vdec_base_post_resolution_changed_message(self, TRUE);
    }
    gst_vdec_base_dump_output(self, buffer);
    self->output.first_frame = FALSE;
    GstFlowReturn flow = gst_video_decoder_finish_frame(GST_VIDEO_DECODER(self), frame);
    if (flow == GST_FLOW_OK) {
        return;
    }
    if (flow == GST_FLOW_FLUSHING) {
        GST_DEBUG_OBJECT(self, "Flushing");
        gst_vdec_base_pause_loop(self);
        return;
    }
    if (flow == GST_FLOW_EOS) {
        GST_DEBUG_OBJECT(self, "Eos");
    }
    gst_vdec_base_push_eos_and_pause(self);
}

// Asks downstream to use up or give back the buffers it holds. A peer that does not answer is
// logged and otherwise ignored.
static void gst_vdec_base_drain_query(GstVdecBase *self)
{
    GstQuery *query = gst_query_new_drain();
    if (!gst_pad_peer_query(GST_VIDEO_DECODER_SRC_PAD(self), query)) {
        GST_WARNING_OBJECT(self, "drain query failed");
    }
    gst_query_unref(query);
}

// Adapts the output side to a new stream layout while the input goes on. The codec's buffer
// handling is switched off, the new values are read and compared with the old, the buffers are
// freed and replaced, and the codec is set going again. The caller holds format_change_lock, so a
// flush cannot come in between.
static gboolean gst_vdec_base_format_change_locked(GstVdecBase *self)
{
    GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: format change start");
    CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->ActiveBufferMgr(GST_CODEC_OUTPUT, false),
        "ActiveBufferMgr", TRUE), FALSE);
    CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->GetParameter(GST_VIDEO_OUTPUT_COMMON,
        GST_ELEMENT(self)), "GetParameter", TRUE), FALSE);
    // Size.
    self->real_stride = self->stride;
    self->real_stride_height = self->stride_height;
    // Compared before width and height are overwritten below. The picture size comes from the
    // codec's visible rectangle, as the port's own size can include padding.
    gboolean size_changed = self->width != self->rect.width || self->height != self->rect.height;
    GST_INFO_OBJECT(self, "Format change width %d to %d, height %d to %d", self->width, self->output.width,
        self->height, self->output.height);
    self->width = self->rect.width;
    self->height = self->rect.height;
    // Count.
    gboolean count_changed = FALSE;
    // When downstream's limit is below the codec's new minimum, the old count is kept and the
    // change goes on with it.
    if (self->out_buffer_max_cnt < self->output.min_buffer_cnt) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "out_buffer_max_cnt >= output.min_buffer_cnt");
    } else {
        guint old_cnt = self->out_buffer_cnt;
        self->output.buffer_cnt = std::min(self->output.buffer_cnt, self->out_buffer_max_cnt);
        GST_INFO_OBJECT(self, "Format change buffer %u to %u", old_cnt, self->output.buffer_cnt);
        self->out_buffer_cnt = self->output.buffer_cnt;
        // Example: 12 buffers before, the codec now asks for 40 and the limit is 30, so the count
        // becomes 30 and has changed.
        count_changed = old_cnt != self->out_buffer_cnt;
    }
    // Usage.
    guint64 old_usage = self->usage;
    (void)self->decoder->GetParameter(GST_BUFFER_USAGE, GST_ELEMENT(self));
    GST_INFO_OBJECT(self, "buffer usage %lu change to %lu", static_cast<unsigned long>(old_usage),
        static_cast<unsigned long>(self->usage));
    gboolean usage_changed = old_usage != self->usage;
    gst_vdec_base_post_resolution_changed_message(self, size_changed);

    // A new size or usage makes the existing buffers unfit, and a pool of shared memory has a
    // fixed count. These cases need a full negotiation. Downstream is asked to drain first, so
    // that buffers come home before the pool is deactivated and the codec frees its own.
    if (size_changed || usage_changed || (count_changed && self->memtype != 0)) {
        gst_vdec_base_drain_query(self);
        GstBufferPool *pool = gst_video_decoder_get_buffer_pool(GST_VIDEO_DECODER(self));
        if (pool != nullptr) {
            gboolean deactivated = gst_buffer_pool_set_active(pool, FALSE);
            gst_object_unref(pool);
            CODEC_CHECK_RETURN(deactivated, FALSE);
        }
        CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->FreeOutputBuffers(), "freebuffer", TRUE),
            FALSE);
        CODEC_CHECK_RETURN(gst_vdec_base_set_outstate(self), FALSE);
        CODEC_CHECK_RETURN(gst_video_decoder_negotiate(GST_VIDEO_DECODER(self)), FALSE);
    } else if (count_changed) {
        // On surface memory a new count alone leaves the pool and the caps in use; the pool is
        // told the number and adjusts itself.
        CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->FreeOutputBuffers(), "freebuffer", TRUE),
            FALSE);
        if (self->outpool != nullptr) {
            g_object_set(self->outpool, "dynamic-buffer-num", self->out_buffer_cnt, nullptr);
        }
    } else {
        // Nothing that concerns the pool has changed, but the codec still needs its output buffers
        // freed and handed over again before it goes on.
        CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->FreeOutputBuffers(), "freebuffer", TRUE),
            FALSE);
    }
    // Buffer handling is switched on before the new buffers are given, and the codec is started
    // after it has them.
    CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->ActiveBufferMgr(GST_CODEC_OUTPUT, true),
        "ActiveBufferMgr", TRUE), FALSE);
    CODEC_CHECK_RETURN(gst_vdec_base_allocate_out_buffers(self), FALSE);
    CODEC_CHECK_RETURN(gst_codec_return_is_ok(self, self->decoder->Start(), "Start", TRUE), FALSE);
    GST_WARNING_OBJECT(self, "KPI-TRACE-VDEC: format change end");
    return TRUE;
}

// The codec is asked again under the lock, because a flush or a stop may have come between the
// pull that reported the change and this point. A failed change has reported its error already, so
// the result is not used.
static void gst_vdec_base_format_change(GstVdecBase *self)
{
    MediaTrace trace("VdecBase::FormatChange");
    g_mutex_lock(&self->format_change_lock);
    if (!self->stop_format_change && self->decoder->IsFormatChanged()) {
        (void)gst_vdec_base_format_change_locked(self);
    }
    g_mutex_unlock(&self->format_change_lock);
}

// One pass of the output task, repeated by GStreamer until it is paused. It hands free buffers to
// the codec, pulls one result and acts on it. Apart from surface memory, buffers circulate through
// this function: pool, codec, downstream and back to the pool.
static void gst_vdec_base_loop(GstVdecBase *self)
{
    if (self->decoder == nullptr) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "self->decoder != nullptr");
        gst_vdec_base_pause_loop(self);
        return;
    }
    GST_DEBUG_OBJECT(self, "Loop in");
    // The name is set once per thread, as a task may run on another thread after a restart. Linux
    // allows 15 characters for it.
    static thread_local bool named = false;
    if (!named) {
        pthread_setname_np(pthread_self(), "VDecOutPut");
        named = true;
    }
    if (self->memtype != 0 && !gst_vdec_base_push_out_buffers(self)) {
        return;
    }
    GstBuffer *buffer = nullptr;
    gint ret;
    // Read before the pull. Read afterwards, a flush in between would already be included, and a
    // picture from before it would pass as current.
    guint generation = gst_vdec_base_flush_generation(self);
    {
        MediaTrace trace("VdecBase::PullOutputBuffer");
        ret = self->decoder->PullOutputBuffer(&buffer);
    }
    GST_DEBUG_OBJECT(self, "Pull ret %d", ret);
    switch (ret) {
        case GST_CODEC_OK:
            // The codec has given up one buffer. The count decides whether the next pass may block
            // on the pool, and the test for 0 keeps the unsigned number from wrapping around.
            if (self->memtype != 0 && self->coding_outbuf_cnt > 0) {
                self->coding_outbuf_cnt--;
            }
            if (!gst_vdec_base_begin_push(self, generation)) {
                // Back to its pool, where the codec gets it again.
                GST_DEBUG_OBJECT(self, "Picture of before the flush dropped");
                break;
            }
            gst_vdec_base_push_picture(self, buffer);
            gst_vdec_base_end_push(self);
            // The reference to the buffer has gone with the picture, so the unref at the end must
            // not be reached.
            return;
        case GST_CODEC_FORMAT_CHANGE:
            gst_vdec_base_format_change(self);
            return;
        case GST_CODEC_EOS:
            if (self->memtype != 0 && self->coding_outbuf_cnt > 0) {
                self->coding_outbuf_cnt--;
            }
            GST_DEBUG_OBJECT(self, "Eos");
            g_mutex_lock(&self->drain_lock);
            // A drain is waiting: downstream is emptied first, then gst_vdec_base_finish is woken.
            // The end-of-stream event is not sent from here, since the base class forwards it once
            // the drain is over.
            if (self->draining) {
                gst_vdec_base_drain_query(self);
                GST_DEBUG_OBJECT(self, "Drained");
                self->draining = FALSE;
                g_cond_broadcast(&self->drain_cond);
            }
            g_mutex_unlock(&self->drain_lock);
            // Called after the unlock, because it locks drain_lock itself and a GMutex cannot be
            // locked twice by one thread.
            gst_vdec_base_pause_loop(self);
            break;
        case GST_CODEC_FLUSH:
            if (generation != gst_vdec_base_flush_generation(self) && !gst_vdec_base_is_flushing(self)) {
                // The pull answered a flush that is over by now: the codec
                // may already run again and no input may come to restart
                // a paused loop, so pull anew.
                GST_DEBUG_OBJECT(self, "Flush over, pulling again");
                break;
            }
            GST_DEBUG_OBJECT(self, "Flushing");
            gst_vdec_base_pause_loop(self);
            break;
        case GST_CODEC_ERROR:
            GST_ELEMENT_WARNING(self, STREAM, DECODE, ("Hardware decoder error!"), ("pull"));
            // Unlike a flush, a codec error ends the output: downstream gets the end-of-stream
            // event, and the application a warning on the bus.
            gst_vdec_base_push_eos_and_pause(self);
            break;
        default:
            GST_ERROR_OBJECT(self, "Unknown error");
            gst_vdec_base_push_eos_and_pause(self);
            break;
    }
    // Reached by the paths that did not pass the buffer on. A null buffer is normal here, as after
    // a flush.
    if (buffer != nullptr) {
        gst_buffer_unref(buffer);
    }
}

// ---- releasing and restoring codec buffers ----------------------------------------

static void gst_vdec_base_free_codec_buffers(GstVdecBase *self)
{
    // Gives the codec's memory back while the element stays in its state, for instance while a
    // player is in the background. gst_vdec_base_recover_codec_buffers is the counterpart. A
    // failing step returns at once and leaves is_free_codec_buffers at FALSE, so a later call
    // tries again.
    CODEC_CHECK_RETURN_VOID(self->decoder != nullptr);
    GST_DEBUG_OBJECT(self, "enter free buffers, is_free_codec_buffers:%d is_eos_state:%d",
        self->is_free_codec_buffers, self->is_eos_state);
    if (self->is_free_codec_buffers) {
        return;
    }
    GstPad *srcpad = GST_VIDEO_DECODER_SRC_PAD(self);
    // After an end of stream the codec has been drained and the loop is paused, so no flush is
    // needed. Otherwise the codec is emptied and downstream flushed, which makes a blocked push
    // return.
    if (!self->is_eos_state) {
        GST_VIDEO_DECODER_STREAM_LOCK(self);
        (void)self->decoder->Flush(GST_CODEC_ALL);
        gst_vdec_base_set_flushing(self, TRUE);
        GST_VIDEO_DECODER_STREAM_UNLOCK(self);
        CODEC_CHECK_RETURN_VOID(gst_pad_push_event(srcpad, gst_event_new_flush_start()));
        // Has to stand between the two events: while downstream flushes, an old picture is
        // refused, and after the flush stop it would be shown.
        gst_vdec_base_wait_stale_push(self);
        // FALSE keeps the running time as it is, so the clock does not start from zero for what
        // follows.
        CODEC_CHECK_RETURN_VOID(gst_pad_push_event(srcpad, gst_event_new_flush_stop(FALSE)));
        self->is_eos_state = FALSE;
    }
    if (self->decoder_start) {
        CODEC_CHECK_RETURN_VOID(gst_codec_return_is_ok(self, self->decoder->Stop(), "DecoderStop", TRUE));
        self->decoder_start = FALSE;
    }
    if (gst_pad_get_task_state(srcpad) != GST_TASK_STOPPED) {
        // Waits for the running pass of the loop to end. The buffers freed below are then no
        // longer touched by it.
        CODEC_CHECK_RETURN_VOID(gst_pad_stop_task(srcpad));
    }
    if (self->outpool != nullptr) {
        // The output pool is deactivated but kept, because it belongs to the player's surface and
        // recovery activates it again. The input pool, its allocator and its block pool are
        // dropped and made anew.
        CODEC_CHECK_RETURN_VOID(gst_buffer_pool_set_active(self->outpool, FALSE));
    }
    if (self->input.allocator != nullptr) {
        gst_object_unref(self->input.allocator);
        self->input.allocator = nullptr;
    }
    gst_vdec_base_release_pool(&self->inpool, TRUE);
    self->input.av_shmem_pool = nullptr;
    CODEC_CHECK_RETURN_VOID(gst_codec_return_is_ok(self, self->decoder->FreeInputBuffers(), "FreeInput", TRUE));
    CODEC_CHECK_RETURN_VOID(gst_codec_return_is_ok(self, self->decoder->FreeOutputBuffers(), "FreeOutput", TRUE));
    self->is_free_codec_buffers = TRUE;
}

// Rebuilds what gst_vdec_base_free_codec_buffers released, from the stored input state and the
// kept output pool; without a preceding release it does nothing. The pools are made active before
// buffers are taken from them. The codec is not started here: decoder_start is FALSE, so the next
// frame does that.
static void gst_vdec_base_recover_codec_buffers(GstVdecBase *self)
{
    if (!self->is_free_codec_buffers) {
        return;
    }
    CODEC_CHECK_RETURN_VOID(self->decoder != nullptr);
    CODEC_CHECK_RETURN_VOID(self->input_state != nullptr);
    gst_vdec_base_set_malloc_options();
    if (self->input.allocator == nullptr) {
        self->input.allocator = GST_ALLOCATOR_CAST(gst_shmem_allocator_new());
    }
    CODEC_CHECK_RETURN_VOID(self->input.allocator != nullptr);
    CODEC_CHECK_RETURN_VOID(gst_vdec_base_make_in_pool(self, self->input_state->caps));
    if (self->outpool != nullptr) {
        // The codec is given the pool again before its output buffers are set up, as these may
        // come from that pool.
        self->decoder->SetOutputPool(self->outpool);
        CODEC_CHECK_RETURN_VOID(gst_buffer_pool_set_active(self->outpool, TRUE));
    }
    CODEC_CHECK_RETURN_VOID(gst_vdec_base_allocate_in_buffers(self));
    CODEC_CHECK_RETURN_VOID(gst_vdec_base_allocate_out_buffers(self));
    self->is_free_codec_buffers = FALSE;
}
