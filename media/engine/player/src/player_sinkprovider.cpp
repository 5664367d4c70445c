/*
 * Creates and configures the GStreamer audio, video and subtitle sinks for a player and forwards
 * their rendering events to one notifier. Each create method builds its element through a static
 * helper, keeps a reference in a member and hands out the bare pointer. The audio sink should be
 * made first, because the video and subtitle sinks receive it as a property when they are
 * requested. The static callbacks recover the provider from a raw userData pointer, so it must
 * outlive rendering on its sinks. mutex_ guards the notifier and the first-frame flag.
 */
#include "player_sinkprovider.h"

#include <gst/video/video.h>

#include <cstring>
#include <memory>

#include "gst_mem_sink.h"
#include "gst_subtitle_sink.h"
#include "media_dfx.h"
#include "media_errors.h"
#include "media_log.h"
#include "parameters.h"
#include "player_keys.h"
#include "surface.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("PlayerSinkProvider");
constexpr uint32_t kSurfaceQueueSize = 8;
constexpr int32_t kAudioRate = 44100;
constexpr int32_t kAudioChannels = 2;

// Shortens an address to a log tag of at most six hex digits. The mask keeps bits 4 to 23, so an
// object at 0x7f12345678 is logged as 0x345670. Objects that agree in those bits share a tag, so
// it must not serve as a key.
unsigned long InstanceId(const void* object)
{
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object) & 0xFFFFF0u);
}
}  // namespace

PlayerSinkProvider::PlayerSinkProvider(const sptr<Surface>& surface) : producerSurface_(surface)
{
  MEDIA_LOGD("0x%{public}06lX Instances create", InstanceId(this));
}

PlayerSinkProvider::~PlayerSinkProvider()
{
  MEDIA_LOGD("enter dtor, instance: 0x%{public}06lX", InstanceId(this));
  producerSurface_ = nullptr;
  GstElement** sinks[] = {&audioSink_, &videoSink_, &subtitleSink_};
  for (GstElement** sink : sinks) {
    // A sink that was not requested, or failed to build, is still null here, and gst_object_unref
    // must not be given null. The caps below need the same check.
    if (*sink != nullptr) {
      gst_object_unref(*sink);
      *sink = nullptr;
    }
  }
  GstCaps** caps[] = {&audioCaps_, &videoCaps_};
  for (GstCaps** one : caps) {
    if (*one != nullptr) {
      gst_caps_unref(*one);
      *one = nullptr;
    }
  }
}

PlayBinSinkProvider::SinkPtr PlayerSinkProvider::CreateAudioSink()
{
  if (audioSink_ != nullptr) {
    gst_object_unref(audioSink_);
    audioSink_ = nullptr;
  }
  if (audioCaps_ != nullptr) {
    return nullptr;
  }
  audioCaps_ = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT, kAudioRate,
                                   "channels", G_TYPE_INT, kAudioChannels, nullptr);
  if (audioCaps_ == nullptr) {
    MEDIA_LOGE("gst_caps_new_simple failed..");
    return nullptr;
  }
  audioSink_ = DoCreateAudioSink(audioCaps_, this);
  if (audioSink_ == nullptr) {
    MEDIA_LOGE("CreateAudioSink failed..");
    return nullptr;
  }
  return audioSink_;
}

// Returns the element with one reference owned by the caller, or null after releasing whatever was
// made so far. userData must be the provider, as it is handed on to the pad probe.
PlayBinSinkProvider::SinkPtr PlayerSinkProvider::DoCreateAudioSink(const GstCaps* caps, gpointer userData)
{
  (void)caps;
  MEDIA_LOGI("0x%{public}06lX CreateAudioSink in.", InstanceId(this));
  if (userData == nullptr) {
    MEDIA_LOGE("input userData is nullptr..");
    return nullptr;
  }
  GstElement* sink = gst_element_factory_make("audioserversink", nullptr);
  if (sink == nullptr) {
    MEDIA_LOGE("gst_element_factory_make failed..");
    return nullptr;
  }
  (void)gst_object_ref_sink(sink);
  // The identity is copied into the element at this point, so SetAppInfo has to run before
  // CreateAudioSink. A later call does not reach a sink that already exists.
  g_object_set(sink, "app-uid", appUid_, nullptr);
  g_object_set(sink, "app-pid", appPid_, nullptr);
  g_object_set(sink, "app-token-id", appTokenId_, nullptr);
  g_object_set(sink, "enable-opt-render-delay", static_cast<gboolean>(EnableOptRenderDelay()), nullptr);
  // This call returns a new pad reference, which is dropped again once the probe is installed. The
  // element keeps the pad itself alive, and the probe with it.
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  if (pad == nullptr) {
    gst_object_unref(sink);
    MEDIA_LOGE("gst_element_get_static_pad failed..");
    return nullptr;
  }
  (void)gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, &PlayerSinkProvider::SinkPadProbeCb, userData,
                          nullptr);
  gst_object_unref(pad);
  return sink;
}

// Answers part of an ALLOCATION query: when its caps are video, the video meta API is added, which
// tells upstream it may attach GstVideoMeta to buffers. Caps of audio/x-raw fail the prefix test
// and pass untouched. Returning GST_PAD_PROBE_OK on each path lets the query travel on to the
// sink.
GstPadProbeReturn PlayerSinkProvider::SinkPadProbeCb(GstPad* pad, GstPadProbeInfo* info, gpointer userData)
{
  (void)pad;
  (void)userData;
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  if (query == nullptr || GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION) {
    return GST_PAD_PROBE_OK;
  }
  GstCaps* caps = nullptr;
  gboolean needPool = FALSE;
  // The parsed caps still belong to the query, so they are not unreferenced here.
  gst_query_parse_allocation(query, &caps, &needPool);
  if (caps == nullptr || gst_caps_get_size(caps) == 0) {
    return GST_PAD_PROBE_OK;
  }
  const gchar* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  if (name != nullptr && g_str_has_prefix(name, "video/")) {
    gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
  }
  return GST_PAD_PROBE_OK;
}

// A failed read or an empty value counts as enabled. Otherwise the match is exact: "true" enables,
// while "1" or "TRUE" disables.
bool PlayerSinkProvider::EnableOptRenderDelay() const
{
  std::string value;
  int32_t ret = system::GetStringParameter("sys.media.kpi.opt.renderdelay.enable", value, "");
  if (ret != 0 || value.empty()) {
    MEDIA_LOGW("0x%{public}06lX KPI-TRACE: get value fail, default enable", InstanceId(this));
    return true;
  }
  MEDIA_LOGI("KPI-TRACE: sys.media.kpi.opt.renderdelay.enable=%{public}s", value.c_str());
  return value == "true";
}

// Uses the same exact match on "true" as EnableOptRenderDelay, but the fallback is the opposite:
// without a readable value the log stays off.
bool PlayerSinkProvider::EnableKpiAVSyncLog() const
{
  std::string value;
  int32_t ret = system::GetStringParameter("sys.media.kpi.avsync.log.enable", value, "");
  if (ret != 0 || value.empty()) {
    return false;
  }
  MEDIA_LOGI("KPI-TRACE: sys.media.kpi.avsync.log.enable=%{public}s", value.c_str());
  return value == "true";
}

// Builds the video sink on the first call and returns that same element afterwards. The audio link
// and the queue size are applied again on each successful call, so calling it once more after
// CreateAudioSink connects an audio sink that was missing the first time.
PlayBinSinkProvider::SinkPtr PlayerSinkProvider::CreateVideoSink()
{
  if (producerSurface_ == nullptr) {
    MEDIA_LOGE("producerSurface_ is nullptr, cannot create video sink!");
    return nullptr;
  }
  // videoCaps_ also marks that a build was attempted. It stays set when DoCreateVideoSink fails,
  // so later calls skip the build and end in the null check below.
  if (videoCaps_ == nullptr) {
    videoCaps_ = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr);
    if (videoCaps_ == nullptr) {
      MEDIA_LOGE("gst_caps_new_simple failed..");
      return nullptr;
    }
    videoSink_ = DoCreateVideoSink(videoCaps_, this);
    if (videoSink_ == nullptr) {
      MEDIA_LOGE("CreateVideoSink failed..");
      return nullptr;
    }
  }
  if (videoSink_ == nullptr) {
    // The caps exist but the first make failed; nothing to hand out.
    MEDIA_LOGE("CreateVideoSink failed..");
    return nullptr;
  }
  if (audioSink_ != nullptr) {
    MEDIA_LOGI("0x%{public}06lX KPI-TRACE: set audio sink to video sink", InstanceId(this));
    g_object_set(videoSink_, "audio-sink", audioSink_, "enable-kpi-avsync-log",
                 static_cast<gboolean>(EnableKpiAVSyncLog()), nullptr);
  }
  (void)producerSurface_->SetQueueSize(kSurfaceQueueSize);
  return videoSink_;
}

// Needs a non-null surface in the provider, which CreateVideoSink checks beforehand. The element
// comes back with one reference owned by the caller.
PlayBinSinkProvider::SinkPtr PlayerSinkProvider::DoCreateVideoSink(const GstCaps* caps, gpointer userData)
{
  MEDIA_LOGD("CreateVideoSink in.");
  if (caps == nullptr) {
    MEDIA_LOGE("input caps is nullptr..");
    return nullptr;
  }
  if (userData == nullptr) {
    MEDIA_LOGE("input userData is nullptr..");
    return nullptr;
  }
  auto* provider = static_cast<PlayerSinkProvider*>(userData);
  GstElement* sink = gst_element_factory_make("videodisplaysink", "sink");
  if (sink == nullptr) {
    MEDIA_LOGE("gst_element_factory_make failed..");
    return nullptr;
  }
  (void)gst_object_ref_sink(sink);
  // With async disabled the sink goes to PAUSED at once instead of waiting for a preroll buffer.
  gst_base_sink_set_async_enabled(GST_BASE_SINK(sink), FALSE);
  // The local strong pointer keeps the surface alive while its raw address is passed to the
  // element. The scale type set alongside is the one SetVideoScaleType stored before the sink
  // existed.
  sptr<Surface> surface = provider->producerSurface_;
  g_object_set(sink, "caps", caps, "surface", static_cast<gpointer>(surface.GetRefPtr()), "video-scale-type",
               provider->videoScaleType_, nullptr);
  GstMemSinkCallbacks callbacks = {
      reinterpret_cast<void (*)(GstMemSink*, gpointer)>(&PlayerSinkProvider::EosCb),
      reinterpret_cast<GstFlowReturn (*)(GstMemSink*, GstBuffer*, gpointer)>(&PlayerSinkProvider::NewPrerollCb),
      reinterpret_cast<GstFlowReturn (*)(GstMemSink*, GstBuffer*, gpointer)>(&PlayerSinkProvider::NewSampleCb),
  };
  gst_mem_sink_set_callback(GST_MEM_SINK(sink), &callbacks, userData, nullptr);
  return sink;
}

void PlayerSinkProvider::EosCb(GstElement* memSink, gpointer userData)
{
  (void)memSink;
  (void)userData;
  MEDIA_LOGI("EOS in");
}

// Renders the preroll buffer but does not report a first frame; that is left to NewSampleCb. Any
// result other than GST_FLOW_OK goes back as GST_FLOW_ERROR.
GstFlowReturn PlayerSinkProvider::NewPrerollCb(GstElement* memSink, GstBuffer* sample, gpointer userData)
{
  (void)userData;
  MediaTrace trace("PlayerSinkProvider::NewPrerollCb");
  MEDIA_LOGD("NewPrerollCb in");
  GstFlowReturn ret = gst_mem_sink_app_preroll_render(GST_MEM_SINK(memSink), sample);
  if (ret != GST_FLOW_OK) {
    MEDIA_LOGE("%{public}s, check failed!", "gst_mem_sink_app_preroll_render(...) == GST_FLOW_OK");
    return GST_FLOW_ERROR;
  }
  return GST_FLOW_OK;
}

GstFlowReturn PlayerSinkProvider::NewSampleCb(GstElement* memSink, GstBuffer* sample, gpointer userData)
{
  MediaTrace trace("PlayerSinkProvider::NewSampleCb");
  MEDIA_LOGD("NewSampleCb in");
  GstFlowReturn ret = gst_mem_sink_app_render(GST_MEM_SINK(memSink), sample);
  if (ret != GST_FLOW_OK) {
    MEDIA_LOGE("%{public}s, check failed!", "gst_mem_sink_app_render(...) == GST_FLOW_OK");
    return GST_FLOW_ERROR;
  }
  // Reached after a successful render, so a failed buffer cannot announce that video has started.
  FirstRenderFrame(userData);
  return GST_FLOW_OK;
}

void PlayerSinkProvider::FirstRenderFrame(gpointer userData)
{
  if (userData == nullptr) {
    MEDIA_LOGE("input userData is nullptr..");
    return;
  }
  static_cast<PlayerSinkProvider*>(userData)->OnFirstRenderFrame();
}

// Sends VideoRenderingStart for the first rendered frame. The flag is tested and cleared under one
// lock, so two callbacks cannot both send it. If no notifier is set the flag stays as it was, and
// the next frame tries again.
void PlayerSinkProvider::OnFirstRenderFrame()
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (notifier_ == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "notifier_ != nullptr");
    return;
  }
  if (isFirstFrame_) {
    PlayBinMessage msg;
    msg.type = PlayBinMsgType::SubType;
    msg.subType = PlayBinMsgSubType::VideoRenderingStart;
    msg.code = 0;
    // The notifier runs with mutex_ held, so it must not call SetMsgNotifier, which takes the same
    // non-recursive mutex.
    notifier_(msg);
    isFirstFrame_ = false;
    MEDIA_LOGW("KPI-TRACE: FIRST-VIDEO-FRAME rendered");
  }
}

// Replaces the subtitle sink on each call, dropping the provider's reference to the previous one
// first. A pointer returned earlier is therefore no longer kept alive by the provider.
PlayBinSinkProvider::SinkPtr PlayerSinkProvider::CreateSubtitleSink()
{
  if (subtitleSink_ != nullptr) {
    gst_object_unref(subtitleSink_);
    subtitleSink_ = nullptr;
  }
  subtitleSink_ = DoCreateSubtitleSink(this);
  if (subtitleSink_ == nullptr) {
    MEDIA_LOGE("CreateSubtitleSink failed..");
    return nullptr;
  }
  // audioSink_ may be null here, in which case the property is set to null. Call CreateAudioSink
  // earlier to have the subtitles linked to the audio sink.
  g_object_set(subtitleSink_, "audio-sink", static_cast<gpointer>(audioSink_), nullptr);
  return subtitleSink_;
}

PlayBinSinkProvider::SinkPtr PlayerSinkProvider::DoCreateSubtitleSink(gpointer userData)
{
  MEDIA_LOGI("CreateSubtitleSink in.");
  if (userData == nullptr) {
    MEDIA_LOGE("input userData is nullptr..");
    return nullptr;
  }
  GstElement* sink = gst_element_factory_make("subtitledisplaysink", nullptr);
  if (sink == nullptr) {
    MEDIA_LOGE("gst_element_factory_make failed..");
    return nullptr;
  }
  (void)gst_object_ref_sink(sink);
  GstSubtitleSinkCallbacks callbacks = {&PlayerSinkProvider::SubtitleUpdated};
  gst_subtitle_sink_set_callback(GST_SUBTITLE_SINK(sink), &callbacks, userData, nullptr);
  MEDIA_LOGI("CreateSubtitleSink out.");
  return sink;
}

// Turns a subtitle buffer into a Format and passes it to the provider. The notification goes out
// even when the text could not be read; the Format then has no SUBTITLE_TEXT entry.
GstFlowReturn PlayerSinkProvider::SubtitleUpdated(GstBuffer* sample, gpointer userData)
{
  MediaTrace trace("PlayerSinkProvider::SubtitleUpdated");
  if (userData == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "userData != nullptr");
    return GST_FLOW_ERROR;
  }
  Format format;
  HandleSubtitleBuffer(sample, format);
  static_cast<PlayerSinkProvider*>(userData)->OnSubtitleUpdated(format);
  return GST_FLOW_OK;
}

// Stores the buffer's bytes as text in format. A null sample yields an empty text, which differs
// from a failed map or allocation, where the key is not written at all.
void PlayerSinkProvider::HandleSubtitleBuffer(GstBuffer* sample, Format& format)
{
  if (sample == nullptr) {
    (void)format.PutStringValue(PlayerKeys::SUBTITLE_TEXT, "");
    return;
  }
  GstMapInfo mapInfo = GST_MAP_INFO_INIT;
  if (!gst_buffer_map(sample, &mapInfo, GST_MAP_READ)) {
    MEDIA_LOGE("%{public}s, check failed!", "gst_buffer_map(sample, &mapInfo, GST_MAP_READ)");
    return;
  }
  // Buffer data carries no terminator of its own, so one extra byte is reserved: 5 bytes of text
  // need 6, with the NUL at text[5]. The nothrow form gives null instead of throwing through the C
  // code that calls this callback.
  std::unique_ptr<char[]> text(new (std::nothrow) char[mapInfo.size + 1]);
  if (text != nullptr) {
    if (mapInfo.size > 0) {
      std::memcpy(text.get(), mapInfo.data, mapInfo.size);
    }
    text[mapInfo.size] = '\0';
    // Up to the first NUL, as the subtitle parsers end their texts.
    (void)format.PutStringValue(PlayerKeys::SUBTITLE_TEXT, std::string(text.get()));
    MEDIA_LOGD("text = %{public}s", text.get());
  } else {
    MEDIA_LOGE("no memory for a subtitle text of %{public}zu bytes", mapInfo.size);
  }
  gst_buffer_unmap(sample, &mapInfo);
}

// Copies the notifier under the lock and calls it after release, so a slow handler does not block
// the mutex and the handler may itself call SetMsgNotifier. A call in progress finishes with the
// old notifier even if a new one is set meanwhile.
void PlayerSinkProvider::OnSubtitleUpdated(const Format& format)
{
  PlayBinMsgNotifier tempNotifier;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    MEDIA_LOGD("OnSubtitleUpdated enter");
    tempNotifier = notifier_;
  }
  if (tempNotifier == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "temp_notifier != nullptr");
    return;
  }
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::SubType;
  msg.subType = PlayBinMsgSubType::SubtitleUpdate;
  msg.code = 0;
  msg.extra = format;
  tempNotifier(msg);
  MEDIA_LOGD("OnSubtitleUpdated exit");
}

void PlayerSinkProvider::SetAppInfo(int32_t uid, int32_t pid, uint32_t tokenId)
{
  appUid_ = uid;
  appPid_ = pid;
  appTokenId_ = tokenId;
}

// Works before and after the sink exists: an existing sink is updated directly, otherwise the
// value waits in videoScaleType_ until DoCreateVideoSink applies it.
void PlayerSinkProvider::SetVideoScaleType(uint32_t videoScaleType)
{
  if (videoSink_ != nullptr) {
    g_object_set(videoSink_, "video-scale-type", videoScaleType, nullptr);
  } else {
    videoScaleType_ = videoScaleType;
  }
}

void PlayerSinkProvider::SetMsgNotifier(const PlayBinMsgNotifier& notifier)
{
  std::lock_guard<std::mutex> lock(mutex_);
  notifier_ = notifier;
}

// Does not create anything, so it returns null until CreateVideoSink has succeeded. The returned
// pointer carries no extra reference.
PlayBinSinkProvider::SinkPtr PlayerSinkProvider::GetVideoSink()
{
  if (videoSink_ == nullptr) {
    MEDIA_LOGE("videoSink is nullptr");
  }
  return videoSink_;
}

}  // namespace Media
}  // namespace MIVO
