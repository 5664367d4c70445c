#include "gst_audio_capture_src.h"

#include <gst/audio/audio.h>

#include <new>

#include "media_errors.h"

using MIVO::Media::AudioCapture;
using MIVO::Media::AudioCaptureFactory;
using MIVO::Media::AudioManager;
using MIVO::Media::AudioSourceType;
using MIVO::Media::MSERR_OK;

namespace {
constexpr uint32_t kAudioTimeoutMs = 3000;
}

enum {
    PROP_0,
    PROP_SOURCE_TYPE,
    PROP_SAMPLE_RATE,
    PROP_CHANNELS,
    PROP_BITRATE,
    PROP_TOKENID,
    PROP_FULL_TOKENID,
    PROP_APP_UID,
    PROP_APP_PID,
    PROP_BYPASS_AUDIO_SERVICE,
    PROP_SUPPORTED_AUDIO_PARAMS,
};

#define POST_STATE_ERROR(src, message)                                                       \
    do {                                                                                     \
        GST_WARNING_OBJECT(src, "error: %s", message);                                       \
        GST_ELEMENT_ERROR(src, CORE, STATE_CHANGE, ("%s", message), ("%s", message));        \
    } while (0)

#define CHECK_AND_BREAK_LOG(cond)                               \
    if (!(cond)) {                                              \
        GST_ERROR("%s, check failed!", #cond);                  \
        break;                                                  \
    }

static GstStaticPadTemplate g_src_template = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) S16LE, rate = (int) [ 1, MAX ], layout = (string) interleaved, "
                    "channels = (int) [ 1, MAX ]"));

static void gst_audio_capture_src_finalize(GObject *object);
static void gst_audio_capture_src_set_property(GObject *object, guint prop_id, const GValue *value,
                                               GParamSpec *pspec);
static void gst_audio_capture_src_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec);
static GstStateChangeReturn gst_audio_capture_src_change_state(GstElement *element, GstStateChange transition);
static gboolean gst_audio_capture_src_negotiate(GstBaseSrc *basesrc);
static GstFlowReturn gst_audio_capture_src_create(GstPushSrc *psrc, GstBuffer **outbuf);

#define gst_audio_capture_src_parent_class parent_class
G_DEFINE_TYPE(GstAudioCaptureSrc, gst_audio_capture_src, GST_TYPE_PUSH_SRC);

#define GST_TYPE_AUDIO_SOURCE_TYPE (gst_audio_source_type_get_type())
static GType gst_audio_source_type_get_type(void)
{
    static GType type = 0;
    static const GEnumValue values[] = {
        {MIVO::Media::AUDIO_SOURCE_TYPE_DEFAULT, "MIC", "MIC"},
        {MIVO::Media::AUDIO_MIC, "MIC", "MIC"},
        {MIVO::Media::AUDIO_INNER, "INNER", "INNER"},
        {MIVO::Media::AUDIO_SOURCE_TYPE_VOICE_CALL, "CALL", "CALL"},
        {0, nullptr, nullptr},
    };
    if (g_once_init_enter(&type)) {
        GType registered = g_enum_register_static("AudioSourceType", values);
        g_once_init_leave(&type, registered);
    }
    return type;
}

static void gst_audio_capture_src_class_init(GstAudioCaptureSrcClass *klass)
{
    g_return_if_fail(klass != nullptr);
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass *gstelement_class = GST_ELEMENT_CLASS(klass);
    GstBaseSrcClass *gstbasesrc_class = GST_BASE_SRC_CLASS(klass);
    GstPushSrcClass *gstpushsrc_class = GST_PUSH_SRC_CLASS(klass);

    gobject_class->finalize = gst_audio_capture_src_finalize;
    gobject_class->set_property = gst_audio_capture_src_set_property;
    gobject_class->get_property = gst_audio_capture_src_get_property;

    auto rw = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(gobject_class, PROP_SOURCE_TYPE,
        g_param_spec_enum("source-type", "Source type", "Source type", GST_TYPE_AUDIO_SOURCE_TYPE,
                          MIVO::Media::AUDIO_MIC, rw));
    g_object_class_install_property(gobject_class, PROP_SAMPLE_RATE,
        g_param_spec_uint("sample-rate", "Sample-Rate", "Audio sampling rate", 0, G_MAXINT32, 0, rw));
    g_object_class_install_property(gobject_class, PROP_CHANNELS,
        g_param_spec_uint("channels", "Channels", "Number of audio channels", 0, G_MAXINT32, 0, rw));
    g_object_class_install_property(gobject_class, PROP_BITRATE,
        g_param_spec_uint("bitrate", "Bitrate", "Audio bitrate", 0, G_MAXINT32, 0, rw));
    g_object_class_install_property(gobject_class, PROP_TOKENID,
        g_param_spec_uint("token-id", "TokenID", "Token ID", 0, G_MAXUINT32, 0, rw));
    g_object_class_install_property(gobject_class, PROP_FULL_TOKENID,
        g_param_spec_uint64("full-token-id", "FullTokenID", "Full Token ID", 0, G_MAXUINT64, 0, rw));
    g_object_class_install_property(gobject_class, PROP_APP_UID,
        g_param_spec_int("app-uid", "Appuid", "APP UID", 0, G_MAXINT32, 0, rw));
    g_object_class_install_property(gobject_class, PROP_APP_PID,
        g_param_spec_int("app-pid", "Apppid", "APP PID", 0, G_MAXINT32, 0, rw));
    g_object_class_install_property(gobject_class, PROP_BYPASS_AUDIO_SERVICE,
        g_param_spec_boolean("bypass-audio-service", "Bypass Audio Service", "do not enable audio service", FALSE,
                             rw));
    g_object_class_install_property(gobject_class, PROP_SUPPORTED_AUDIO_PARAMS,
        g_param_spec_boolean("supported-audio-params", "issupport audio params", "issupport audio params", FALSE,
                             rw));

    gst_element_class_set_static_metadata(gstelement_class, "Audio capture source", "Source/Audio",
                                          "Retrieve audio frame from audio buffer queue", "Mivora");
    gst_element_class_add_static_pad_template(gstelement_class, &g_src_template);

    gstelement_class->change_state = gst_audio_capture_src_change_state;
    gstbasesrc_class->negotiate = gst_audio_capture_src_negotiate;
    gstpushsrc_class->create = gst_audio_capture_src_create;
}

static void gst_audio_capture_src_init(GstAudioCaptureSrc *src)
{
    g_return_if_fail(src != nullptr);
    gst_base_src_set_format(GST_BASE_SRC(src), GST_FORMAT_TIME);
    gst_base_src_set_live(GST_BASE_SRC(src), TRUE);
    gst_base_src_set_blocksize(GST_BASE_SRC(src), 0);
    src->stream_type = MIVO::AudioStandard::STREAM_VOICE_CALL;  // 0
    src->source_type = MIVO::Media::AUDIO_MIC;
    new (&src->audio_capture) std::unique_ptr<AudioCapture>();
    new (&src->audio_mgr) std::shared_ptr<AudioManager>();
    src->src_caps = nullptr;
    src->bitrate = 0;
    src->channels = 0;
    src->sample_rate = 0;
    new (&src->is_start) std::atomic<bool>(false);
    src->need_caps_info = TRUE;
    src->token_id = 0;
    src->full_token_id = 0;
    src->appuid = 0;
    src->apppid = 0;
    new (&src->bypass_audio) std::atomic<bool>(false);
}

// The watchdog, copied under the object lock.
static std::shared_ptr<AudioManager> gst_audio_capture_src_get_mgr(GstAudioCaptureSrc *src)
{
    GST_OBJECT_LOCK(src);
    std::shared_ptr<AudioManager> mgr = src->audio_mgr;
    GST_OBJECT_UNLOCK(src);
    return mgr;
}

// Replaces the watchdog; the old one is destroyed outside the lock, since
// its destruction waits for a running alarm, which posts on the element.
static void gst_audio_capture_src_set_mgr(GstAudioCaptureSrc *src, std::shared_ptr<AudioManager> mgr)
{
    GST_OBJECT_LOCK(src);
    src->audio_mgr.swap(mgr);
    GST_OBJECT_UNLOCK(src);
    mgr = nullptr;
}

static void gst_audio_capture_src_finalize(GObject *object)
{
    g_return_if_fail(object != nullptr);
    GstAudioCaptureSrc *src = GST_AUDIO_CAPTURE_SRC(object);
    GST_DEBUG_OBJECT(src, "finalize");
    if (src->src_caps != nullptr) {
        gst_caps_unref(src->src_caps);
        src->src_caps = nullptr;
    }
    using ManagerPtr = std::shared_ptr<AudioManager>;
    using CapturePtr = std::unique_ptr<AudioCapture>;
    src->audio_mgr.~ManagerPtr();
    src->audio_capture.~CapturePtr();
    src->is_start.~atomic();
    src->bypass_audio.~atomic();
    G_OBJECT_CLASS(parent_class)->finalize(object);
}

static void gst_audio_capture_src_set_property(GObject *object, guint prop_id, const GValue *value,
                                               GParamSpec *pspec)
{
    (void)pspec;
    g_return_if_fail(object != nullptr && value != nullptr);
    GstAudioCaptureSrc *src = GST_AUDIO_CAPTURE_SRC(object);
    switch (prop_id) {
        case PROP_SOURCE_TYPE:
            src->source_type = static_cast<AudioSourceType>(g_value_get_enum(value));
            break;
        case PROP_SAMPLE_RATE:
            src->sample_rate = g_value_get_uint(value);
            break;
        case PROP_CHANNELS:
            src->channels = g_value_get_uint(value);
            break;
        case PROP_BITRATE:
            src->bitrate = g_value_get_uint(value);
            break;
        case PROP_TOKENID:
            src->token_id = g_value_get_uint(value);
            break;
        case PROP_FULL_TOKENID:
            src->full_token_id = g_value_get_uint64(value);
            break;
        case PROP_APP_UID:
            src->appuid = g_value_get_int(value);
            break;
        case PROP_APP_PID:
            src->apppid = g_value_get_int(value);
            break;
        case PROP_BYPASS_AUDIO_SERVICE:
            src->bypass_audio.store(g_value_get_boolean(value));
            if (src->bypass_audio.load() && src->audio_capture != nullptr) {
                (void)src->audio_capture->WakeUpAudioThreads();
            }
            break;
        default:
            break;
    }
}

static void gst_audio_capture_src_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
    (void)pspec;
    g_return_if_fail(object != nullptr && value != nullptr);
    GstAudioCaptureSrc *src = GST_AUDIO_CAPTURE_SRC(object);
    switch (prop_id) {
        case PROP_SOURCE_TYPE:
            g_value_set_enum(value, src->source_type);
            break;
        case PROP_SAMPLE_RATE:
            g_value_set_uint(value, src->sample_rate);
            break;
        case PROP_CHANNELS:
            g_value_set_uint(value, src->channels);
            break;
        case PROP_BITRATE:
            g_value_set_uint(value, src->bitrate);
            break;
        case PROP_SUPPORTED_AUDIO_PARAMS:
            if (src->audio_capture == nullptr) {
                src->audio_capture = AudioCaptureFactory::CreateAudioCapture(src->stream_type);
            }
            g_return_if_fail(src->audio_capture != nullptr);
            g_value_set_boolean(value,
                src->audio_capture->IsSupportedCaptureParameter(src->bitrate, src->channels, src->sample_rate));
            break;
        default:
            break;
    }
}

static gboolean process_caps_info(GstAudioCaptureSrc *src)
{
    guint bitrate = 0;
    guint channels = 0;
    guint sample_rate = 0;
    if (src->audio_capture->GetCaptureParameter(bitrate, channels, sample_rate) != MSERR_OK) {
        GST_ERROR_OBJECT(src, "%s, check failed!",
                         "src->audio_capture->GetCaptureParameter(bitrate, channels, sample_rate) == MSERR_OK");
        return FALSE;
    }
    GstAudioChannelPosition positions[2];
    gboolean is_valid_params = TRUE;
    switch (channels) {
        case 1:
            positions[0] = GST_AUDIO_CHANNEL_POSITION_MONO;
            break;
        case 2:
            positions[0] = GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT;
            positions[1] = GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT;
            break;
        default:
            GST_ERROR_OBJECT(src, "invalid channels %u", channels);
            is_valid_params = FALSE;
            break;
    }
    if (!is_valid_params) {
        GST_ERROR_OBJECT(src, "%s, check failed!", "is_valid_params == TRUE");
        return FALSE;
    }
    guint64 channel_mask = 0;
    if (!gst_audio_channel_positions_to_mask(positions, static_cast<gint>(channels), FALSE, &channel_mask)) {
        GST_ERROR_OBJECT(src, "invalid channel positions");
        GST_ERROR_OBJECT(src, "%s, check failed!", "is_valid_params == TRUE");
        return FALSE;
    }
    if (src->src_caps != nullptr) {
        gst_caps_unref(src->src_caps);
    }
    src->src_caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, static_cast<gint>(sample_rate),
        "channels", G_TYPE_INT, static_cast<gint>(channels), "format", G_TYPE_STRING, "S16LE", "channel-mask",
        GST_TYPE_BITMASK, channel_mask, "layout", G_TYPE_STRING, "interleaved", nullptr);
    GST_BASE_SRC(src)->segment.start = 0;
    return TRUE;
}

static GstStateChangeReturn gst_state_change_forward_direction(GstAudioCaptureSrc *src, GstStateChange transition)
{
    switch (transition) {
        case GST_STATE_CHANGE_NULL_TO_READY:
            if (src->audio_capture == nullptr) {
                src->audio_capture = AudioCaptureFactory::CreateAudioCapture(src->stream_type);
                if (src->audio_capture == nullptr) {
                    POST_STATE_ERROR(src, "failed to CreateAudioCapture");
                }
            }
            break;
        case GST_STATE_CHANGE_READY_TO_PAUSED: {
            if (src->audio_capture == nullptr) {
                POST_STATE_ERROR(src, "audio_capture is nullptr");
                return GST_STATE_CHANGE_FAILURE;
            }
            AudioCapture::AppInfo appInfo;
            appInfo.appUid = src->appuid;
            appInfo.appTokenId = src->token_id;
            appInfo.appPid = src->apppid;
            appInfo.appFullTokenId = src->full_token_id;
            if (src->audio_capture->SetCaptureParameter(src->bitrate, src->channels, src->sample_rate,
                                                        src->source_type, appInfo) != MSERR_OK) {
                POST_STATE_ERROR(src, "SetCaptureParameter failed");
                GST_ERROR_OBJECT(src, "%s, check failed!", "ret == GST_STATE_CHANGE_SUCCESS");
                return GST_STATE_CHANGE_FAILURE;
            }
            break;
        }
        case GST_STATE_CHANGE_PAUSED_TO_PLAYING:
            if (src->audio_capture == nullptr) {
                POST_STATE_ERROR(src, "audio_capture is nullptr");
                return GST_STATE_CHANGE_FAILURE;
            }
            if (src->need_caps_info) {
                if (!process_caps_info(src)) {
                    POST_STATE_ERROR(src, "process caps info failed");
                }
                src->need_caps_info = FALSE;
            }
            if (!src->is_start.load()) {
                if (src->audio_capture->StartAudioCapture() != MSERR_OK) {
                    POST_STATE_ERROR(src, "StartAudioCapture failed");
                }
                if (gst_audio_capture_src_get_mgr(src) == nullptr) {
                    auto mgr = std::make_shared<AudioManager>(GST_PUSH_SRC(src), kAudioTimeoutMs);
                    if (mgr == nullptr) {
                        GST_ERROR_OBJECT(src, "%s, check failed!", "src->audio_mgr != nullptr");
                    }
                    gst_audio_capture_src_set_mgr(src, mgr);
                }
                src->is_start.store(true);
            } else if (src->bypass_audio.load()) {
                gst_audio_capture_src_set_mgr(src, nullptr);
                if (src->audio_capture->WakeUpAudioThreads() != MSERR_OK) {
                    POST_STATE_ERROR(src, "WakeUpAudioThreads failed");
                }
            } else {
                if (src->audio_capture->ResumeAudioCapture() != MSERR_OK) {
                    POST_STATE_ERROR(src, "ResumeAudioCapture failed");
                }
                auto mgr = gst_audio_capture_src_get_mgr(src);
                if (mgr != nullptr) {
                    mgr->EnableWatchDog();
                    mgr->PauseWatchDog();
                }
            }
            break;
        default:
            break;
    }
    return GST_STATE_CHANGE_SUCCESS;
}

static GstStateChangeReturn gst_audio_capture_src_change_state(GstElement *element, GstStateChange transition)
{
    g_return_val_if_fail(element != nullptr, GST_STATE_CHANGE_FAILURE);
    GstAudioCaptureSrc *src = GST_AUDIO_CAPTURE_SRC(element);
    if (gst_state_change_forward_direction(src, transition) != GST_STATE_CHANGE_SUCCESS) {
        return GST_STATE_CHANGE_FAILURE;
    }
    GstStateChangeReturn ret = GST_ELEMENT_CLASS(parent_class)->change_state(element, transition);
    switch (transition) {
        case GST_STATE_CHANGE_READY_TO_NULL:
            src->audio_capture = nullptr;
            break;
        case GST_STATE_CHANGE_PAUSED_TO_READY:
            src->is_start.store(false);
            if (src->audio_capture == nullptr) {
                POST_STATE_ERROR(src, "audio_capture is nullptr");
                break;
            }
            gst_audio_capture_src_set_mgr(src, nullptr);
            if (src->audio_capture->StopAudioCapture() != MSERR_OK) {
                POST_STATE_ERROR(src, "StopAudioCapture failed");
            }
            break;
        case GST_STATE_CHANGE_PLAYING_TO_PAUSED: {
            auto mgr = gst_audio_capture_src_get_mgr(src);
            if (mgr != nullptr) {
                mgr->DisableWatchDog();
            }
            if (src->audio_capture == nullptr) {
                POST_STATE_ERROR(src, "audio_capture is nullptr");
                break;
            }
            if (src->bypass_audio.load()) {
                break;
            }
            if (src->audio_capture->PauseAudioCapture() != MSERR_OK) {
                POST_STATE_ERROR(src, "PauseAudioCapture failed");
            }
            break;
        }
        default:
            break;
    }
    return ret;
}

static gboolean gst_audio_capture_src_negotiate(GstBaseSrc *basesrc)
{
    g_return_val_if_fail(basesrc != nullptr, FALSE);
    GstAudioCaptureSrc *src = GST_AUDIO_CAPTURE_SRC(basesrc);
    (void)gst_base_src_wait_playing(basesrc);
    g_return_val_if_fail(src->src_caps != nullptr, FALSE);
    return gst_base_src_set_caps(basesrc, src->src_caps);
}

static GstFlowReturn gst_audio_capture_src_create(GstPushSrc *psrc, GstBuffer **outbuf)
{
    g_return_val_if_fail(psrc != nullptr && outbuf != nullptr, GST_FLOW_ERROR);
    GstAudioCaptureSrc *src = GST_AUDIO_CAPTURE_SRC(psrc);
    if (!src->is_start.load()) {
        return GST_FLOW_EOS;
    }
    g_return_val_if_fail(src->audio_capture != nullptr, GST_FLOW_ERROR);
    auto mgr = gst_audio_capture_src_get_mgr(src);
    if (mgr != nullptr) {
        mgr->ResumeWatchDog();
    }
    std::shared_ptr<MIVO::Media::AudioBuffer> audio_buffer = src->audio_capture->GetBuffer();
    if (mgr != nullptr) {
        mgr->PauseWatchDog();
    }
    if (audio_buffer == nullptr) {
        // Bypassed (the recording stops): the stream ends, it did not fail.
        if (src->bypass_audio.load()) {
            return GST_FLOW_EOS;
        }
        if (src->is_start.load()) {
            GST_ELEMENT_ERROR(src, STREAM, FAILED, ("Input stream error, return null."),
                              ("Input stream error, return null."));
        }
        return GST_FLOW_ERROR;
    }
    gst_base_src_set_blocksize(GST_BASE_SRC_CAST(src), audio_buffer->dataSize);
    *outbuf = audio_buffer->gstBuffer;
    GST_BUFFER_DURATION(*outbuf) = audio_buffer->duration;
    GST_BUFFER_PTS(*outbuf) = audio_buffer->timestamp;
    return GST_FLOW_OK;
}

namespace MIVO {
namespace Media {

void AudioManager::Alarm()
{
    if (src_ == nullptr) {
        GST_ERROR("%s, check failed!", "psrc != nullptr");
        return;
    }
    if (!GST_IS_AUDIO_CAPTURE_SRC(src_)) {
        GST_ERROR("%s, check failed!", "src != nullptr");
        return;
    }
    GST_ELEMENT_ERROR(src_, RESOURCE, READ, ("Audio input stream timeout, please confirm whether the input is normal."),
                      ("Audio input stream timeout, please confirm whether the input is normal."));
}

}  // namespace Media
}  // namespace MIVO

static gboolean plugin_init(GstPlugin *plugin)
{
    g_return_val_if_fail(plugin != nullptr, FALSE);
    return gst_element_register(plugin, "audiocapturesrc", GST_RANK_PRIMARY, GST_TYPE_AUDIO_CAPTURE_SRC);
}

static const GstPluginDesc g_plugin_desc = {1, 20, "_mic_source", "GStreamer Audio Capture Source", plugin_init,
    "1.20.3", "LGPL", "gstreamer", "GStreamer source release", "Unknown package origin", "2022-06-15", {nullptr}};

extern "C" __attribute__((visibility("default"))) const GstPluginDesc *gst_plugin__mic_source_get_desc(void)
{
    return &g_plugin_desc;
}

extern "C" __attribute__((visibility("default"))) void gst_plugin__mic_source_register(void)
{
    (void)gst_plugin_register_static(g_plugin_desc.major_version, g_plugin_desc.minor_version, g_plugin_desc.name,
        g_plugin_desc.description, g_plugin_desc.plugin_init, g_plugin_desc.version, g_plugin_desc.license,
        g_plugin_desc.source, g_plugin_desc.package, g_plugin_desc.origin);
}
