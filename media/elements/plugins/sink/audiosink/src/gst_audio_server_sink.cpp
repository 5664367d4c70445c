/*
 * Implements the GStreamer sink element that feeds PCM buffers to an AudioSink and reports
 * renderer events as signals. The base class calls start, which creates the client, set_caps,
 * which fits it to the stream, and render for each buffer. While the renderer is not running,
 * render holds one buffer back, and change_state writes it when playback resumes. pause_cache_lock
 * covers that buffer and keeps writes and pauses apart; render_lock covers the timing fields. The
 * functions here do not take one inside the other.
 */
#include "gst_audio_server_sink.h"

#include <sys/prctl.h>

#include <cinttypes>
#include <string>

#include "audio_info.h"
#include "media_dfx.h"
#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("audio_out_sink");
constexpr guint kDefaultRenderDelay = 270000000;  // 270 ms
// Length of the silence written after a renderer start: 512 samples of S16LE, or 256 stereo
// frames.
constexpr gsize kPrimingBytes = 1024;
}  // namespace

using MIVO::Media::MediaTrace;
using MIVO::Media::MSERR_OK;

GST_DEBUG_CATEGORY_STATIC(gst_audio_server_sink_debug_category);
#define GST_CAT_DEFAULT gst_audio_server_sink_debug_category

// Indexes into the array of signal ids; SIGNAL_LAST gives its size.
enum {
    SIGNAL_AUDIO_INTERRUPT,
    SIGNAL_AUDIO_STATE_EVENT,
    SIGNAL_AUDIO_FIRST_FRAME_EVENT,
    SIGNAL_AUDIO_DEVICE_CHANGE_EVENT,
    SIGNAL_SEGMENT_UPDATED,
    SIGNAL_AUDIO_SERVICE_DIED,
    SIGNAL_LAST
};

enum {
    // GObject reserves property id 0, so this entry only fills that place.
    PROP_0,
    PROP_BITS_PER_SAMPLE,
    PROP_CHANNELS,
    PROP_SAMPLE_RATE,
    PROP_APP_UID,
    PROP_APP_PID,
    PROP_APP_TOKEN_ID,
    PROP_VOLUME,
    PROP_MAX_VOLUME,
    PROP_MIN_VOLUME,
    PROP_AUDIO_RENDERER_DESC,
    PROP_AUDIO_RENDERER_FLAG,
    PROP_AUDIO_INTERRUPT_MODE,
    PROP_AUDIO_EFFECT_MODE,
    PROP_LAST_RENDER_PTS,
    PROP_ENABLE_OPT_RENDER_DELAY,
    PROP_LAST_RUNNING_TIME_DIFF,
    PROP_AUDIO_DELAY_TIME,
};

// Filled in once by class init and shared by all instances.
static guint g_audio_server_sink_signals[SIGNAL_LAST] = {0};

// Wide limits that apply while no client exists. After start, get_caps narrows them to the rates
// and channel counts the renderer supports.
static GstStaticPadTemplate g_sinktemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) S16LE, layout = (string) interleaved, "
                    "rate = (int) [ 1, MAX ], channels = (int) [ 1, MAX ]"));

static void gst_audio_server_sink_finalize(GObject *object);
static void gst_audio_server_sink_set_property(GObject *object, guint prop_id, const GValue *value,
                                               GParamSpec *pspec);
static void gst_audio_server_sink_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec);
static GstStateChangeReturn gst_audio_server_sink_change_state(GstElement *element, GstStateChange transition);
static GstCaps *gst_audio_server_sink_get_caps(GstBaseSink *basesink, GstCaps *filter);
static gboolean gst_audio_server_sink_set_caps(GstBaseSink *basesink, GstCaps *caps);
static gboolean gst_audio_server_sink_start(GstBaseSink *basesink);
static gboolean gst_audio_server_sink_stop(GstBaseSink *basesink);
static gboolean gst_audio_server_sink_event(GstBaseSink *basesink, GstEvent *event);
static GstFlowReturn gst_audio_server_sink_render(GstBaseSink *basesink, GstBuffer *buffer);
static GstClockTime gst_audio_server_sink_update_reach_time(GstBaseSink *basesink, GstClockTime reach_time,
                                                            gboolean *need_drop_this_buffer);

// Makes G_DEFINE_TYPE name its pointer to the parent class parent_class, which the chained calls
// below use.
#define gst_audio_server_sink_parent_class parent_class
G_DEFINE_TYPE(GstAudioServerSink, gst_audio_server_sink, GST_TYPE_BASE_SINK);

static void gst_audio_server_sink_class_init_signals(GstAudioServerSinkClass *klass)
{
    GType type = G_TYPE_FROM_CLASS(klass);
    // Action signals may also be emitted by name from outside the element. The zero class offset
    // in each call below means that no class handler is installed.
    auto flags = static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION);
    g_audio_server_sink_signals[SIGNAL_AUDIO_INTERRUPT] = g_signal_new("interrupt-event", type, flags, 0, nullptr,
        nullptr, nullptr, G_TYPE_NONE, 3, G_TYPE_UINT, G_TYPE_UINT, G_TYPE_UINT);
    g_audio_server_sink_signals[SIGNAL_AUDIO_STATE_EVENT] = g_signal_new("audio-state-event", type, flags, 0,
        nullptr, nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_UINT);
    g_audio_server_sink_signals[SIGNAL_AUDIO_FIRST_FRAME_EVENT] = g_signal_new("audio-first-frame-event", type,
        flags, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_UINT64);
    // The pointer is a heap-allocated DeviceInfo that the handler must delete. Connect a single
    // handler, since a second one would be given the same record.
    g_audio_server_sink_signals[SIGNAL_AUDIO_DEVICE_CHANGE_EVENT] = g_signal_new("device-change-event", type, flags,
        0, nullptr, nullptr, nullptr, G_TYPE_NONE, 2, G_TYPE_POINTER, G_TYPE_INT);
    g_audio_server_sink_signals[SIGNAL_SEGMENT_UPDATED] = g_signal_new("segment-updated", type, flags, 0, nullptr,
        nullptr, nullptr, G_TYPE_NONE, 0);
    g_audio_server_sink_signals[SIGNAL_AUDIO_SERVICE_DIED] = g_signal_new("audio-service-died", type, flags, 0,
        nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

// Declares ranges and access rights. Where the real limit comes from the client the range is wide:
// volume takes any non-negative float here, and the setter then checks it against the current
// limits.
static void gst_audio_server_sink_class_init_properties(GObjectClass *gobject_class)
{
    auto rd = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
    auto rw = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    auto wo = static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(gobject_class, PROP_BITS_PER_SAMPLE,
        g_param_spec_uint("bps", "Bits Per Sample", "Audio Format", 0, G_MAXINT32, 0, rd));
    g_object_class_install_property(gobject_class, PROP_CHANNELS,
        g_param_spec_uint("channels", "Channels", "Channels", 0, G_MAXINT32, 0, rd));
    g_object_class_install_property(gobject_class, PROP_SAMPLE_RATE,
        g_param_spec_uint("sample-rate", "Sample Rate", "Sample Rate", 0, G_MAXINT32, 0, rd));
    g_object_class_install_property(gobject_class, PROP_APP_UID,
        g_param_spec_int("app-uid", "Appuid", "APP UID", 0, G_MAXINT32, 0, rw));
    g_object_class_install_property(gobject_class, PROP_APP_PID,
        g_param_spec_int("app-pid", "Apppid", "APP PID", 0, G_MAXINT32, 0, rw));
    g_object_class_install_property(gobject_class, PROP_APP_TOKEN_ID,
        g_param_spec_uint("app-token-id", "Apptokenid", "APP TOKEN ID", 0, G_MAXINT32, 0, rw));
    g_object_class_install_property(gobject_class, PROP_VOLUME,
        g_param_spec_float("volume", "Volume", "Volume", 0, G_MAXFLOAT, 0, rw));
    g_object_class_install_property(gobject_class, PROP_MAX_VOLUME,
        g_param_spec_float("max-volume", "Maximum Volume", "Maximum Volume", 0, G_MAXFLOAT, G_MAXFLOAT, rd));
    g_object_class_install_property(gobject_class, PROP_MIN_VOLUME,
        g_param_spec_float("min-volume", "Minimum Volume", "Minimum Volume", 0, G_MAXFLOAT, 0, rd));
    g_object_class_install_property(gobject_class, PROP_AUDIO_RENDERER_DESC,
        g_param_spec_int("audio-renderer-desc", "Audio Renderer Desc", "Audio Renderer Desc", 0, G_MAXINT32, 0, rw));
    g_object_class_install_property(gobject_class, PROP_AUDIO_RENDERER_FLAG,
        g_param_spec_int("audio-renderer-flag", "Audio Renderer Flag", "Audio Renderer Flag", 0, G_MAXINT32, 0, rw));
    g_object_class_install_property(gobject_class, PROP_AUDIO_INTERRUPT_MODE,
        g_param_spec_int("audio-interrupt-mode", "Audio Interrupt Mode", "Audio Interrupt Mode", 0, G_MAXINT32, 0,
                         rw));
    g_object_class_install_property(gobject_class, PROP_AUDIO_EFFECT_MODE,
        g_param_spec_int("audio-effect-mode", "Audio Effect Mode", "Audio Effect Mode", 0, G_MAXINT32, 0, rw));
    g_object_class_install_property(gobject_class, PROP_LAST_RENDER_PTS,
        g_param_spec_uint64("last-render-pts", "last-render-pts", "last render pts", 0, G_MAXUINT64, 0, rd));
    g_object_class_install_property(gobject_class, PROP_ENABLE_OPT_RENDER_DELAY,
        g_param_spec_boolean("enable-opt-render-delay", "enable opt render delay",
            "If TRUE, use DEFAULT_AUDIO_RENDER_DELAY instead of the latency provided by AudioStandard", FALSE, wo));
    g_object_class_install_property(gobject_class, PROP_LAST_RUNNING_TIME_DIFF,
        g_param_spec_int64("last-running-time-diff", "last running time diff", "last running time diff", 0,
                           G_MAXINT64, 0, rd));
    g_object_class_install_property(gobject_class, PROP_AUDIO_DELAY_TIME,
        g_param_spec_uint("audio-delay-time", "audio delay time", "audio delay time", 0, G_MAXINT32, 0, rw));
}

static void gst_audio_server_sink_class_init(GstAudioServerSinkClass *klass)
{
    MediaTrace trace("Audio::gst_audio_server_sink_class_init");
    g_return_if_fail(klass != nullptr);
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass *gstelement_class = GST_ELEMENT_CLASS(klass);
    GstBaseSinkClass *gstbasesink_class = GST_BASE_SINK_CLASS(klass);
    GST_DEBUG_CATEGORY_INIT(gst_audio_server_sink_debug_category, "audioserversink", 0, "audio server sink");

    gobject_class->finalize = gst_audio_server_sink_finalize;
    gobject_class->set_property = gst_audio_server_sink_set_property;
    gobject_class->get_property = gst_audio_server_sink_get_property;

    gst_audio_server_sink_class_init_signals(klass);
    gst_audio_server_sink_class_init_properties(gobject_class);

    gst_element_class_set_static_metadata(gstelement_class, "Audio server sink", "Sink/Audio",
                                          "Push pcm data to Audio server", "Mivora");
    gst_element_class_add_static_pad_template(gstelement_class, &g_sinktemplate);

    // The base class reaches this element through the functions set from here on; a function left
    // out would silently fall back to the inherited behaviour.
    gstelement_class->change_state = gst_audio_server_sink_change_state;
    gstbasesink_class->get_caps = gst_audio_server_sink_get_caps;
    gstbasesink_class->set_caps = gst_audio_server_sink_set_caps;
    gstbasesink_class->start = gst_audio_server_sink_start;
    gstbasesink_class->stop = gst_audio_server_sink_stop;
    gstbasesink_class->event = gst_audio_server_sink_event;
    gstbasesink_class->render = gst_audio_server_sink_render;
    gstbasesink_class->update_reach_time = gst_audio_server_sink_update_reach_time;
}

// Sets the values in force before start. The volume of 1.0 is what set_caps applies if nobody
// changes it, and max_volume stays at the largest float until start asks the client.
static void gst_audio_server_sink_init(GstAudioServerSink *sink)
{
    MediaTrace trace("Audio::gst_audio_server_sink_init");
    g_return_if_fail(sink != nullptr);
    sink->audio_sink = nullptr;
    // The sample format is fixed to S16LE, so this holds before any caps arrive.
    sink->bits_per_sample = 16;
    sink->channels = 0;
    sink->sample_rate = 0;
    sink->appuid = 0;
    sink->apppid = 0;
    sink->apptokenid = 0;
    sink->volume = 1.0f;
    sink->max_volume = G_MAXFLOAT;
    sink->min_volume = 0.0f;
    sink->min_buffer_size = 0;
    sink->min_frame_count = 0;
    sink->frame_after_segment = FALSE;
    g_mutex_init(&sink->render_lock);
    g_mutex_init(&sink->pause_cache_lock);
    sink->pause_cache_buffer = nullptr;
    sink->renderer_desc = 0;
    sink->renderer_flag = 0;
    sink->last_written_pts = 0;
    sink->use_default_delay = FALSE;
    sink->reach_time_diff = 0;
    sink->pause_after_caps = FALSE;
    sink->flush_after_start = FALSE;
    sink->default_render_delay = kDefaultRenderDelay;
}

// Drops the held buffer without writing it. It takes pause_cache_lock itself, so the caller must
// not hold that lock: a GMutex is not recursive.
static void gst_audio_server_sink_release_cache(GstAudioServerSink *sink)
{
    g_mutex_lock(&sink->pause_cache_lock);
    if (sink->pause_cache_buffer != nullptr) {
        gst_buffer_unref(sink->pause_cache_buffer);
        sink->pause_cache_buffer = nullptr;
    }
    g_mutex_unlock(&sink->pause_cache_lock);
}

static void gst_audio_server_sink_finalize(GObject *object)
{
    MediaTrace trace("Audio::gst_audio_server_sink_finalize");
    g_return_if_fail(object != nullptr);
    GstAudioServerSink *sink = GST_AUDIO_SERVER_SINK(object);
    g_mutex_clear(&sink->render_lock);
    // Still set if stop was not called or did not finish, so the client is released here as well.
    if (sink->audio_sink != nullptr) {
        (void)sink->audio_sink->Release();
        delete sink->audio_sink;
        sink->audio_sink = nullptr;
    }
    // This takes pause_cache_lock, which is why that mutex is cleared after the call and not
    // before.
    gst_audio_server_sink_release_cache(sink);
    g_mutex_clear(&sink->pause_cache_lock);
    // Chained last, because the instance must not be touched once the parent has finalized it.
    G_OBJECT_CLASS(parent_class)->finalize(object);
}

static void gst_audio_server_sink_set_volume(GstAudioServerSink *sink, gfloat volume)
{
    MediaTrace trace("Audio::gst_audio_server_sink_set_volume");
    g_return_if_fail(sink->audio_sink != nullptr);
    g_return_if_fail(volume <= sink->max_volume);
    g_return_if_fail(volume >= sink->min_volume);
    gboolean ok = sink->audio_sink->SetVolume(volume) == MSERR_OK;
    if (ok) {
        // Stored so that set_caps can apply it again.
        sink->volume = volume;
    }
    GST_INFO_OBJECT(sink, "set volume(%f) finish, ret=%d", volume, ok ? 1 : 0);
    if (ok) {
        GST_INFO_OBJECT(sink, "set volume success!");
        g_object_notify(G_OBJECT(sink), "volume");
    }
}

// The app ids, desc and flag are just stored and reach the client at the next start. Volume,
// interrupt mode and effect mode go to the client at once, so setting them needs a started
// element.
static void gst_audio_server_sink_set_property(GObject *object, guint prop_id, const GValue *value,
                                               GParamSpec *pspec)
{
    MediaTrace trace("Audio::gst_audio_server_sink_set_property");
    (void)pspec;
    g_return_if_fail(object != nullptr && value != nullptr);
    GstAudioServerSink *sink = GST_AUDIO_SERVER_SINK(object);
    switch (prop_id) {
        case PROP_APP_UID:
            sink->appuid = g_value_get_int(value);
            g_object_notify(object, "app-uid");
            break;
        case PROP_APP_PID:
            sink->apppid = g_value_get_int(value);
            g_object_notify(object, "app-pid");
            break;
        case PROP_APP_TOKEN_ID:
            sink->apptokenid = g_value_get_uint(value);
            g_object_notify(object, "app-token-id");
            break;
        case PROP_VOLUME:
            gst_audio_server_sink_set_volume(sink, g_value_get_float(value));
            break;
        case PROP_AUDIO_RENDERER_DESC:
            sink->renderer_desc = g_value_get_int(value);
            break;
        case PROP_AUDIO_RENDERER_FLAG:
            sink->renderer_flag = g_value_get_int(value);
            break;
        case PROP_AUDIO_INTERRUPT_MODE:
            g_return_if_fail(sink->audio_sink != nullptr);
            sink->audio_sink->SetAudioInterruptMode(g_value_get_int(value));
            break;
        case PROP_AUDIO_EFFECT_MODE:
            g_return_if_fail(sink->audio_sink != nullptr);
            (void)sink->audio_sink->SetAudioEffectMode(g_value_get_int(value));
            break;
        case PROP_ENABLE_OPT_RENDER_DELAY:
            sink->use_default_delay = g_value_get_boolean(value);
            break;
        default:
            break;
    }
}

static void gst_audio_server_sink_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
    MediaTrace trace("Audio::gst_audio_server_sink_get_property");
    (void)pspec;
    g_return_if_fail(object != nullptr && value != nullptr);
    GstAudioServerSink *sink = GST_AUDIO_SERVER_SINK(object);
    switch (prop_id) {
        case PROP_BITS_PER_SAMPLE:
            g_value_set_uint(value, sink->bits_per_sample);
            break;
        case PROP_CHANNELS:
            g_value_set_uint(value, sink->channels);
            break;
        case PROP_SAMPLE_RATE:
            g_value_set_uint(value, sink->sample_rate);
            break;
        case PROP_VOLUME:
            // The client's volume can differ from the stored one, so it is asked first, and a
            // successful read replaces the stored value. Without a client, or if the read fails,
            // the stored value is returned.
            if (sink->audio_sink != nullptr) {
                (void)sink->audio_sink->GetVolume(sink->volume);
            }
            g_value_set_float(value, sink->volume);
            break;
        case PROP_MAX_VOLUME:
            g_value_set_float(value, sink->max_volume);
            break;
        case PROP_MIN_VOLUME:
            g_value_set_float(value, sink->min_volume);
            break;
        case PROP_AUDIO_EFFECT_MODE: {
            g_return_if_fail(sink->audio_sink != nullptr);
            // Remains -1 if the client cannot tell its mode.
            int32_t mode = -1;
            (void)sink->audio_sink->GetAudioEffectMode(mode);
            g_value_set_int(value, mode);
            break;
        }
        case PROP_LAST_RENDER_PTS:
            // The streaming thread updates this field, so reading it takes the same lock.
            g_mutex_lock(&sink->render_lock);
            g_value_set_uint64(value, sink->last_written_pts);
            g_mutex_unlock(&sink->render_lock);
            break;
        case PROP_LAST_RUNNING_TIME_DIFF:
            g_mutex_lock(&sink->render_lock);
            g_value_set_int64(value, sink->reach_time_diff);
            g_mutex_unlock(&sink->render_lock);
            break;
        case PROP_AUDIO_DELAY_TIME:
            if (sink->audio_sink != nullptr) {
                g_mutex_lock(&sink->render_lock);
                sink->default_render_delay = kDefaultRenderDelay;
                // Gives 270000000 ns if enable-opt-render-delay was set to TRUE, and 0 otherwise.
                g_value_set_uint(value, sink->use_default_delay ? sink->default_render_delay : 0);
                g_mutex_unlock(&sink->render_lock);
            }
            break;
        default:
            break;
    }
}

// Callbacks of the renderer client: they run on its callback thread.
static void gst_audio_server_sink_interrupt_callback(GstBaseSink *basesink, guint event_type, guint force_type,
                                                     guint hint_type)
{
    g_signal_emit(basesink, g_audio_server_sink_signals[SIGNAL_AUDIO_INTERRUPT], 0, event_type, force_type,
                  hint_type);
}

// The state arrives already filtered: changes that the sink itself requested do not get this far.
static void gst_audio_server_sink_state_callback(GstBaseSink *basesink, guint state)
{
    g_signal_emit(basesink, g_audio_server_sink_signals[SIGNAL_AUDIO_STATE_EVENT], 0, state);
}

static void gst_audio_server_sink_first_frame_callback(GstBaseSink *basesink, guint64 latency)
{
    g_signal_emit(basesink, g_audio_server_sink_signals[SIGNAL_AUDIO_FIRST_FRAME_EVENT], 0, latency);
}

static void gst_audio_server_sink_device_change_callback(GstBaseSink *basesink, gpointer device_info, gint reason)
{
    // The receiver deletes the record; with no receiver nobody would.
    guint id = g_audio_server_sink_signals[SIGNAL_AUDIO_DEVICE_CHANGE_EVENT];
    // FALSE leaves blocked handlers out of the test. They would not run, and so would not delete
    // the record either.
    if (g_signal_has_handler_pending(basesink, id, 0, FALSE)) {
        g_signal_emit(basesink, id, 0, device_info, reason);
    } else {
        delete static_cast<MIVO::AudioStandard::DeviceInfo *>(device_info);
    }
}

static void gst_audio_server_sink_error_callback(GstBaseSink *basesink, const std::string &err_msg)
{
    MEDIA_LOGE("audio render error: %{public}s", err_msg.c_str());
    // Posts an error message on the bus, which is how the application learns that the stream has
    // failed.
    GST_ELEMENT_ERROR(basesink, STREAM, FAILED, (nullptr), ("audio render error: %s", err_msg.c_str()));
}

static void gst_audio_server_sink_service_died_callback(GstBaseSink *basesink)
{
    g_signal_emit(basesink, g_audio_server_sink_signals[SIGNAL_AUDIO_SERVICE_DIED], 0);
}

// The base class calls this on the way from NULL to READY. The order matters: SetRendererInfo
// fills the options that Prepare hands to the renderer, and SetAudioSinkCb registers on the
// renderer that Prepare made. If a step fails after creation, the client stays in audio_sink, and
// the next start or finalize deletes it.
static gboolean gst_audio_server_sink_start(GstBaseSink *basesink)
{
    MediaTrace trace("Audio::gst_audio_server_sink_start");
    g_return_val_if_fail(basesink != nullptr, FALSE);
    GstAudioServerSink *sink = GST_AUDIO_SERVER_SINK(basesink);
    MEDIA_LOGI("uid: %{public}d, pid: %{public}d, tokenid: %{public}u", sink->appuid, sink->apppid,
               sink->apptokenid);
    // Non-null only if an earlier start failed or a stop did not finish; deleting null does
    // nothing.
    delete sink->audio_sink;
    // The plain C struct holds a raw pointer, so ownership leaves the unique_ptr here, and from
    // now on an explicit delete is needed.
    sink->audio_sink = MIVO::Media::AudioSinkFactory::CreateAudioSink(basesink).release();
    g_return_val_if_fail(sink->audio_sink != nullptr, FALSE);
    g_return_val_if_fail(sink->audio_sink->SetRendererInfo(sink->renderer_desc, sink->renderer_flag) == MSERR_OK,
                         FALSE);
    g_return_val_if_fail(sink->audio_sink->Prepare(sink->appuid, sink->apppid, sink->apptokenid) == MSERR_OK,
                         FALSE);
    sink->audio_sink->SetAudioSinkCb(gst_audio_server_sink_interrupt_callback, gst_audio_server_sink_state_callback,
                                     gst_audio_server_sink_first_frame_callback,
                                     gst_audio_server_sink_device_change_callback,
                                     gst_audio_server_sink_error_callback,
                                     gst_audio_server_sink_service_died_callback);
    // Replaces the limit set at init with the client's own, which the volume setter checks
    // against.
    g_return_val_if_fail(sink->audio_sink->GetMaxVolume(sink->max_volume) == MSERR_OK, FALSE);
    g_return_val_if_fail(sink->audio_sink->GetMinVolume(sink->min_volume) == MSERR_OK, FALSE);
    // If music is already active, the renderer is not started here but at the change from PAUSED
    // to PLAYING. pause_after_caps is set all the same: Pause then finds nothing running and
    // succeeds.
    if (sink->audio_sink->IsMediaAudioActive()) {
        sink->pause_after_caps = TRUE;
        return TRUE;
    }
    g_return_val_if_fail(sink->audio_sink->Start() == MSERR_OK, FALSE);
    // The renderer runs from here without data until set_caps pauses it; the change to PLAYING
    // starts it again.
    sink->pause_after_caps = TRUE;
    return TRUE;
}

// Undoes start. Stop comes before Release, and the pointer is cleared at the end so that the other
// functions, which test it, see that there is no client.
static gboolean gst_audio_server_sink_stop(GstBaseSink *basesink)
{
    MediaTrace trace("Audio::gst_audio_server_sink_stop");
    g_return_val_if_fail(basesink != nullptr, FALSE);
    GstAudioServerSink *sink = GST_AUDIO_SERVER_SINK(basesink);
    g_return_val_if_fail(sink->audio_sink != nullptr, FALSE);
    g_return_val_if_fail(sink->audio_sink->Stop() == MSERR_OK, FALSE);
    g_return_val_if_fail(sink->audio_sink->Release() == MSERR_OK, FALSE);
    delete sink->audio_sink;
    sink->audio_sink = nullptr;
    return TRUE;
}

static GstCaps *gst_audio_server_sink_get_caps(GstBaseSink *basesink, GstCaps *filter)
{
    MediaTrace trace("Audio::gst_audio_server_sink_get_caps");
    (void)filter;
    g_return_val_if_fail(basesink != nullptr, nullptr);
    GstAudioServerSink *sink = GST_AUDIO_SERVER_SINK(basesink);
    // When this returns null, the base class falls back to the caps of the pad template.
    g_return_val_if_fail(sink->audio_sink != nullptr, nullptr);
    return sink->audio_sink->GetCaps();
}

// Fits the client to the negotiated format. The parameters go in first, then the volume, and then
// the values in force are read back together with the buffer limits that go with them. Returning
// FALSE rejects the caps.
static gboolean gst_audio_server_sink_set_caps(GstBaseSink *basesink, GstCaps *caps)
{
    MediaTrace trace("Audio::gst_audio_server_sink_set_caps");
    g_return_val_if_fail(basesink != nullptr && caps != nullptr, FALSE);
    GstAudioServerSink *sink = GST_AUDIO_SERVER_SINK(basesink);
    g_return_val_if_fail(sink->audio_sink != nullptr, FALSE);
    GstStructure *structure = gst_caps_get_structure(caps, 0);
    g_return_val_if_fail(structure != nullptr, FALSE);
    gint rate = 0;
    gint channels = 0;
    if (!gst_structure_get_int(structure, "rate", &rate) || !gst_structure_get_int(structure, "channels", &channels)) {
        GST_ERROR_OBJECT(basesink, "Incomplete caps");
        return FALSE;
    }
    // Tested while still signed, since the casts below would turn a negative number into a huge
    // one.
    g_return_val_if_fail(rate > 0 && channels > 0, FALSE);
    sink->sample_rate = static_cast<guint>(rate);
    sink->channels = static_cast<guint>(channels);
    MIVO::Media::AudioSink *client = sink->audio_sink;
    g_return_val_if_fail(client->SetParameters(sink->bits_per_sample, sink->channels, sink->sample_rate) == MSERR_OK,
                         FALSE);
    // A newly created client has not been told the stored volume, so it is applied here.
    g_return_val_if_fail(client->SetVolume(sink->volume) == MSERR_OK, FALSE);
    // Overwrites the values from the caps with those of the client, because SetParameters may have
    // picked a higher rate than the one asked for.
    g_return_val_if_fail(client->GetParameters(sink->bits_per_sample, sink->channels, sink->sample_rate) == MSERR_OK,
                         FALSE);
    g_return_val_if_fail(client->GetMinimumBufferSize(sink->min_buffer_size) == MSERR_OK, FALSE);
    g_return_val_if_fail(client->GetMinimumFrameCount(sink->min_frame_count) == MSERR_OK, FALSE);
    // Just the first caps after a start pause the renderer. A later change of caps during playback
    // leaves it running.
    if (sink->pause_after_caps) {
        g_return_val_if_fail(client->Pause() == MSERR_OK, FALSE);
        sink->pause_after_caps = FALSE;
    }
    return TRUE;
}

// One buffer into the renderer, primed with silence and a flush after a
// renderer start. Called with pause_cache_lock held.
static GstFlowReturn gst_audio_server_sink_write_locked(GstAudioServerSink *sink, GstBuffer *buffer)
{
    if (sink->flush_after_start) {
        // Zero bytes are silence in S16LE. 1024 of them are 256 stereo frames, about 5.3 ms at 48
        // kHz, and the Flush that follows discards what has not been played yet.
        guint8 silence[kPrimingBytes] = {0};
        (void)sink->audio_sink->Write(silence, sizeof(silence));
        (void)sink->audio_sink->Flush();
        // Cleared whatever the two calls returned, so priming is tried once per start and not
        // before each buffer.
        sink->flush_after_start = FALSE;
    }
    GstMapInfo map = GST_MAP_INFO_INIT;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        MEDIA_LOGE("unknown error happened during gst_buffer_map");
        return GST_FLOW_ERROR;
    }
    // The client reports success even for bytes it had to drop, so a single bad write does not
    // come through here as an error.
    if (sink->audio_sink->Write(map.data, map.size) != MSERR_OK) {
        MEDIA_LOGE("unknown error happened during Write");
        // A successful map needs its unmap on the error path too.
        gst_buffer_unmap(buffer, &map);
        return GST_FLOW_ERROR;
    }
    gst_buffer_unmap(buffer, &map);
    return GST_FLOW_OK;
}

// Does the bookkeeping for a buffer that went to the client. It takes render_lock, so render calls
// it after giving up pause_cache_lock.
static void gst_audio_server_sink_after_write(GstAudioServerSink *sink, GstBuffer *buffer)
{
    g_mutex_lock(&sink->render_lock);
    // Set by the SEGMENT event and cleared here, so the latency is logged once per segment. It is
    // not used for timing, and failing to read it does no harm to the write.
    if (sink->frame_after_segment) {
        sink->frame_after_segment = FALSE;
        MEDIA_LOGI("the first audio frame after segment has been sent to audio server");
        MediaTrace trace("Audio::gst_audio_server_sink_get_latency");
        uint64_t latency = 0;
        if (sink->audio_sink->GetLatency(latency) != MSERR_OK) {
            MEDIA_LOGI("fail to get latency");
        } else {
            MEDIA_LOGI("frame render latency is (%" PRIu64 ")", latency);
        }
    }
    // A buffer without a timestamp leaves the last known position in place.
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        sink->last_written_pts = GST_BUFFER_PTS(buffer);
    }
    g_mutex_unlock(&sink->render_lock);
}

// Writes one buffer, or holds it back while the renderer is not running. If A arrives during a
// pause it is held, and resuming writes it from change_state. If B arrives while A is still held,
// A is written and then B, without a further check of the renderer, so there is at most one held
// buffer.
static GstFlowReturn gst_audio_server_sink_render(GstBaseSink *basesink, GstBuffer *buffer)
{
    MediaTrace trace("Audio::gst_audio_server_sink_render");
    g_return_val_if_fail(basesink != nullptr && buffer != nullptr, GST_FLOW_ERROR);
    // Named once per streaming thread: a system call each buffer costs
    // more than the rest of a short buffer's render.
    static thread_local bool named = false;
    if (!named) {
        (void)prctl(PR_SET_NAME, "audioSinkRender");
        named = true;
    }
    // Skipped with success, because the client's Write treats a size of zero as an error.
    if (gst_buffer_get_size(buffer) == 0) {
        MEDIA_LOGI("gst_buffer_get_size = 0");
        return GST_FLOW_OK;
    }
    GstAudioServerSink *sink = GST_AUDIO_SERVER_SINK(basesink);
    g_return_val_if_fail(sink->audio_sink != nullptr, GST_FLOW_ERROR);

    g_mutex_lock(&sink->pause_cache_lock);
    if (!sink->audio_sink->Writeable()) {
        if (sink->pause_cache_buffer == nullptr) {
            // Takes a reference of its own, since the caller may drop its reference once render
            // returns. last_written_pts is not updated, as nothing has been written yet.
            sink->pause_cache_buffer = gst_buffer_ref(buffer);
            MEDIA_LOGI("cache buffer for pause state");
            g_mutex_unlock(&sink->pause_cache_lock);
            return GST_FLOW_OK;
        }
        MEDIA_LOGE("cache buffer is not null");
        // The held buffer came first: it goes first, or the audio reorders.
        GstBuffer *held = sink->pause_cache_buffer;
        // Cleared before the write, so that neither a failure nor a later call can write the same
        // buffer again.
        sink->pause_cache_buffer = nullptr;
        GstFlowReturn held_ret = gst_audio_server_sink_write_locked(sink, held);
        if (held_ret != GST_FLOW_OK) {
            gst_buffer_unref(held);
            g_mutex_unlock(&sink->pause_cache_lock);
            return held_ret;
        }
        // Given up so that after_write can take render_lock without nesting the two, and taken
        // again for the new buffer.
        g_mutex_unlock(&sink->pause_cache_lock);
        gst_audio_server_sink_after_write(sink, held);
        gst_buffer_unref(held);
        g_mutex_lock(&sink->pause_cache_lock);
    }
    GstFlowReturn ret = gst_audio_server_sink_write_locked(sink, buffer);
    g_mutex_unlock(&sink->pause_cache_lock);
    if (ret != GST_FLOW_OK) {
        return ret;
    }
    gst_audio_server_sink_after_write(sink, buffer);
    return GST_FLOW_OK;
}

// Records how far the clock is from the buffer's time and leaves the timing decision to the base
// class. With a base time of 10 s, a clock of 12.5 s and a reach_time of 2.4 s, the running time
// is 2.5 s and the difference 100000000 ns. A positive value means that the time has already
// passed.
static GstClockTime gst_audio_server_sink_update_reach_time(GstBaseSink *basesink, GstClockTime reach_time,
                                                            gboolean *need_drop_this_buffer)
{
    MediaTrace trace("Audio::gst_audio_server_sink_update_reach_time");
    g_return_val_if_fail(basesink != nullptr, reach_time);
    GstAudioServerSink *sink = GST_AUDIO_SERVER_SINK(basesink);
    GstClockTime base = gst_element_get_base_time(GST_ELEMENT(basesink));
    GstClockTime now = GST_CLOCK_TIME_NONE;
    GstClock *clock = gst_element_get_clock(GST_ELEMENT(basesink));
    // The getter returns a new reference, or null while the element has no clock.
    if (clock != nullptr) {
        now = gst_clock_get_time(clock);
        gst_object_unref(clock);
    }
    // Without valid times there is nothing to compare, and a clock below the base time would wrap
    // in the unsigned subtraction. Returning here skips the parent, so need_drop_this_buffer keeps
    // its value.
    if (!GST_CLOCK_TIME_IS_VALID(base) || !GST_CLOCK_TIME_IS_VALID(now) || now < base) {
        return reach_time;
    }
    g_mutex_lock(&sink->render_lock);
    sink->reach_time_diff = static_cast<gint64>(now - base) - static_cast<gint64>(reach_time);
    g_mutex_unlock(&sink->render_lock);
    return GST_BASE_SINK_CLASS(parent_class)->update_reach_time(basesink, reach_time, need_drop_this_buffer);
}

// Does the renderer's part of an event and then passes it to the base class. That call takes over
// the event, so it must happen once: SEGMENT makes the call itself and returns early.
static gboolean gst_audio_server_sink_event(GstBaseSink *basesink, GstEvent *event)
{
    g_return_val_if_fail(basesink != nullptr && event != nullptr, FALSE);
    GstAudioServerSink *sink = GST_AUDIO_SERVER_SINK(basesink);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_FLUSH_START:
            gst_base_sink_set_stream_group_done(basesink, FALSE);
            // Audio from before the flush must not play after it, so the held buffer goes first
            // and then whatever the renderer has queued.
            gst_audio_server_sink_release_cache(sink);
            if (sink->audio_sink != nullptr) {
                (void)sink->audio_sink->PauseTransitent();
                (void)sink->audio_sink->Flush();
            }
            MEDIA_LOGD("received FLUSH_START");
            break;
        case GST_EVENT_FLUSH_STOP:
            MEDIA_LOGD("received FLUSH_STOP");
            break;
        case GST_EVENT_STREAM_START:
            // A new stream takes back the mark that STREAM_GROUP_DONE sets.
            gst_base_sink_set_stream_group_done(basesink, FALSE);
            MEDIA_LOGD("received STREAM_START, set stream_group_done FALSE");
            break;
        case GST_EVENT_SEGMENT: {
            g_mutex_lock(&sink->render_lock);
            // The lock spans this call and the flag, so after_write sees the flag together with
            // the new segment. Handlers of the signal run with render_lock held and so must not
            // read properties that take it.
            gboolean ret = GST_BASE_SINK_CLASS(parent_class)->event(basesink, event);
            sink->frame_after_segment = TRUE;
            g_signal_emit(sink, g_audio_server_sink_signals[SIGNAL_SEGMENT_UPDATED], 0);
            g_mutex_unlock(&sink->render_lock);
            return ret;
        }
        case GST_EVENT_STREAM_GROUP_DONE:
            gst_base_sink_set_stream_group_done(basesink, TRUE);
            MEDIA_LOGD("received STREAM_GROUP_DONE, set stream_group_done TRUE");
            // If the element is still waiting for preroll, the event serves as the item to preroll
            // with, so a group that ends without a buffer does not hold up the change to PAUSED.
            if (basesink->need_preroll) {
                (void)gst_base_sink_do_preroll(basesink, GST_MINI_OBJECT_CAST(event));
            }
            break;
        case GST_EVENT_EOS:
            if (sink->audio_sink != nullptr) {
                g_mutex_lock(&sink->render_lock);
                // No further buffer is awaited, so the difference of the last one no longer
                // applies.
                sink->reach_time_diff = 0;
                g_mutex_unlock(&sink->render_lock);
                // Draining comes before the base class handles EOS, so audio already written gets
                // to play out before the end is announced. A failure is only logged, and EOS still
                // goes on.
                if (sink->audio_sink->Drain() != MSERR_OK) {
                    MEDIA_LOGE("fail to call Drain when handling EOS event");
                }
                (void)sink->audio_sink->PauseTransitent();
            }
            break;
        default:
            break;
    }
    return GST_BASE_SINK_CLASS(parent_class)->event(basesink, event);
}

// Work for going up is done before the base class changes state, so the renderer runs by the time
// buffers are let through. Work for going down follows the base class, when it has already stopped
// letting new ones pass.
static GstStateChangeReturn gst_audio_server_sink_change_state(GstElement *element, GstStateChange transition)
{
    g_return_val_if_fail(element != nullptr, GST_STATE_CHANGE_FAILURE);
    GstAudioServerSink *sink = GST_AUDIO_SERVER_SINK(element);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING) {
        MEDIA_LOGI("GST_STATE_CHANGE_PAUSED_TO_PLAYING");
        g_return_val_if_fail(sink->audio_sink != nullptr, GST_STATE_CHANGE_FAILURE);
        if (sink->audio_sink->Start() == MSERR_OK) {
            // Makes the next write prime the renderer first. If Start fails, the state change
            // still goes on, and render finds the renderer not running.
            sink->flush_after_start = TRUE;
        }
        // Taken out first: render holds a buffer again if the renderer
        // still does not run, and must not write this one twice.
        g_mutex_lock(&sink->pause_cache_lock);
        GstBuffer *held = sink->pause_cache_buffer;
        sink->pause_cache_buffer = nullptr;
        g_mutex_unlock(&sink->pause_cache_lock);
        if (held != nullptr) {
            // If the renderer still does not run, render takes a new reference, holds the buffer
            // again and returns GST_FLOW_OK, so this is no failure.
            GstFlowReturn ret = gst_audio_server_sink_render(GST_BASE_SINK(sink), held);
            // Gives back the reference that was moved out of pause_cache_buffer.
            gst_buffer_unref(held);
            if (ret != GST_FLOW_OK) {
                GST_ELEMENT_ERROR(sink, STREAM, FAILED, ("audio sink gst_audio_out_sink_render failed!"), (nullptr));
                return GST_STATE_CHANGE_FAILURE;
            }
        }
    }
    GstStateChangeReturn ret = GST_ELEMENT_CLASS(parent_class)->change_state(element, transition);
    switch (transition) {
        case GST_STATE_CHANGE_PAUSED_TO_READY:
            // The base class has shut down the data flow by now, so no buffer comes in after this
            // to be held.
            gst_audio_server_sink_release_cache(sink);
            g_mutex_lock(&sink->render_lock);
            // The next run must not report a position or difference left over from this one.
            sink->last_written_pts = 0;
            sink->reach_time_diff = 0;
            g_mutex_unlock(&sink->render_lock);
            break;
        case GST_STATE_CHANGE_PLAYING_TO_PAUSED:
            MEDIA_LOGI("GST_STATE_CHANGE_PLAYING_TO_PAUSED");
            g_return_val_if_fail(sink->audio_sink != nullptr, GST_STATE_CHANGE_FAILURE);
            // Waits for a write in progress, so the renderer is not paused halfway through a
            // buffer.
            g_mutex_lock(&sink->pause_cache_lock);
            (void)sink->audio_sink->Pause();
            g_mutex_unlock(&sink->pause_cache_lock);
            break;
        default:
            break;
    }
    return ret;
}

static gboolean plugin_init(GstPlugin *plugin)
{
    g_return_val_if_fail(plugin != nullptr, FALSE);
    // The primary rank makes automatic sink selection prefer this element to lower-ranked ones.
    return gst_element_register(plugin, "audioserversink", GST_RANK_PRIMARY, GST_TYPE_AUDIO_SERVER_SINK);
}

// The descriptor the loader finds by the library's name, and the same
// values for a static registration.
static const GstPluginDesc g_plugin_desc = {1, 20, "_audio_out_sink", "GStreamer Audio Server Sink", plugin_init,
    "1.20.3", "LGPL", "gstreamer", "GStreamer source release", "Unknown package origin", "2022-06-15", {nullptr}};

// The loader derives this symbol from the file name: libgst_audio_out_sink.so gives the plugin
// name _audio_out_sink, hence the double underscore. The library, the descriptor's name and this
// function have to be renamed together.
extern "C" __attribute__((visibility("default"))) const GstPluginDesc *gst_plugin__audio_out_sink_get_desc(void)
{
    return &g_plugin_desc;
}

// For programs that link the plugin statically: they call this after initialising GStreamer, in
// place of loading a library. It passes on the same descriptor fields, so both ways register the
// same plugin.
extern "C" __attribute__((visibility("default"))) void gst_plugin__audio_out_sink_register(void)
{
    (void)gst_plugin_register_static(g_plugin_desc.major_version, g_plugin_desc.minor_version, g_plugin_desc.name,
        g_plugin_desc.description, g_plugin_desc.plugin_init, g_plugin_desc.version, g_plugin_desc.license,
        g_plugin_desc.source, g_plugin_desc.package, g_plugin_desc.origin);
}
