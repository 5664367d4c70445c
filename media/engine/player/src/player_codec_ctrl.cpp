/*
 * Tracks the video decoders that a player sets up and keeps the video sink's settings in step with
 * the decoder in use. DetectCodecSetup appends each decoder's type to codecTypeList_, true for
 * hardware, and DetectCodecUnSetup removes the front entry and switches the sink if the next type
 * differs. Hardware decoders are also kept in decoderElements_ by weak reference, through which
 * the seek, format and buffer calls reach them. mutex_ guards this shared state, and the private
 * helpers that use it expect their caller to hold it.
 */
#include "player_codec_ctrl.h"

#include "media_errors.h"
#include "media_log.h"
#include "parameters.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("PlayerCodecCtrl");
constexpr const char* kHardwareDecoderKlass = "Codec/Decoder/Video/Hardware";
constexpr const char* kVideoDecoderKlass = "Codec/Decoder/Video";
constexpr const char* kVideoSinkKlass = "Sink/Video";
constexpr guint kHardwarePoolCapacity = 32;
constexpr guint kSoftwarePoolCapacity = 10;

// The null test comes first because reading the class of a null object would crash. It also makes
// SetIfPresent do nothing for a null sink.
bool HasProperty(gpointer object, const char* name)
{
  return object != nullptr && g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) != nullptr;
}

// Elements of other makers may lack a property; setting it would only warn.
template <typename T>
void SetIfPresent(gpointer object, const char* name, T value)
{
  // The value travels through a variadic call without conversion to the property's type, so T must
  // match what the property expects; hence the gboolean casts and unsigned literals at the
  // callers.
  if (HasProperty(object, name)) {
    g_object_set(object, name, value, nullptr);
  }
}

void SetVideoCaps(GstElement* sink, GstElement* decoder, const char* format)
{
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, nullptr);
  if (caps == nullptr) {
    return;
  }
  SetIfPresent(sink, "caps", caps);
  if (decoder != nullptr) {
    SetIfPresent(decoder, "sink-caps", caps);
  }
  // g_object_set does not take over the caller's reference, so the one from gst_caps_new_simple is
  // released here.
  gst_caps_unref(caps);
}
}  // namespace

PlayerCodecCtrl::PlayerCodecCtrl()
{
  MEDIA_LOGD("0x%{public}06lX Instances create", MediaFakePointer(this));
  DisablePerformanceBySysParam();
}

PlayerCodecCtrl::~PlayerCodecCtrl()
{
  MEDIA_LOGD("0x%{public}06lX Instances destroy", MediaFakePointer(this));
  std::lock_guard<std::mutex> lock(mutex_);
  notifyCapsFixError_ = nullptr;
  // The handlers carry this object as user data, so they are disconnected before it goes. An
  // element that has already died yields null and needs no disconnecting.
  for (auto& [element, decoder] : decoderElements_) {
    (void)element;
    GstElement* live = static_cast<GstElement*>(g_weak_ref_get(decoder.ref.get()));
    if (live != nullptr) {
      if (decoder.signalId != 0) {
        g_signal_handler_disconnect(live, decoder.signalId);
      }
      gst_object_unref(live);
    }
  }
  decoderElements_.clear();
  codecTypeList_.clear();
}

void PlayerCodecCtrl::DropWeakRef(GWeakRef* ref)
{
  // The watched object knows the GWeakRef by its address, so it must be cleared before the memory
  // is freed.
  g_weak_ref_clear(ref);
  delete ref;
}

void PlayerCodecCtrl::DisablePerformanceBySysParam()
{
  std::string value;
  int32_t ret = system::GetStringParameter("sys.media.player.performance.enable", value, "");
  if (ret == 0 && !value.empty()) {
    // Only the exact text "FALSE" turns the mode off; any other non-empty value, "false" included,
    // turns it on. A failed read or an empty value leaves the member as it was.
    isEnablePerformance_ = (value != "FALSE");
  }
}

// Calls fn on the live hardware decoders until fn returns true. The caller holds mutex_, so fn
// must not call a method that locks it again. The strong reference from g_weak_ref_get keeps the
// element alive during fn and is dropped afterwards, on the stopping path too.
template <typename Fn>
void PlayerCodecCtrl::ForEachHardwareDecoder(Fn fn)
{
  for (auto& entry : decoderElements_) {
    if (!entry.second.isHardware) {
      continue;
    }
    GstElement* live = static_cast<GstElement*>(g_weak_ref_get(entry.second.ref.get()));
    if (live == nullptr) {
      continue;
    }
    bool stop = fn(live);
    gst_object_unref(live);
    if (stop) {
      return;
    }
  }
}

void PlayerCodecCtrl::DetectCodecSetup(const std::string& klass, GstElement* element, GstElement* videoSink,
                                       const CapsFixErrorNotifier& notifier)
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_LOGD("Codec Setup");
  SetupCodecCb(klass, element, videoSink, notifier);
  // With a single entry queued, isHardwareDec_, written by the latest set-up, describes that very
  // entry. With two, the sink still serves the earlier decoder, so its settings wait for
  // HlsSwichSoftAndHardCodec.
  if (codecTypeList_.size() == 1) {
    SetupCodecBufferNum(klass, videoSink);
    MEDIA_LOGI("0x%{public}06lX Set isHardwareDec_ %{public}d", MediaFakePointer(this), isHardwareDec_);
    SetIfPresent(videoSink, "is-hardware-decoder", static_cast<gboolean>(isHardwareDec_));
    qvbcMode_.store(isHardwareDec_);
  }
}

void PlayerCodecCtrl::SetupCodecCb(const std::string& klass, GstElement* element, GstElement* videoSink,
                                   const CapsFixErrorNotifier& notifier)
{
  // The hardware class must be tested first: its text contains "Codec/Decoder/Video", so the
  // software branch would match it as well.
  if (klass.find(kHardwareDecoderKlass) != std::string::npos) {
    isHardwareDec_ = true;
    notifyCapsFixError_ = notifier;
    DecoderElement record;
    record.isHardware = true;
    // Connecting to a signal the type lacks would only warn. signalId then stays 0, which the
    // clean-up code reads as nothing to disconnect.
    if (g_signal_lookup("caps-fix-error", G_OBJECT_TYPE(element)) != 0) {
      record.signalId = g_signal_connect(element, "caps-fix-error", G_CALLBACK(&PlayerCodecCtrl::CapsFixErrorCb), this);
    }
    // Allocated on the heap because a GWeakRef must not change its address once initialised;
    // moving the record moves only the pointer.
    record.ref.reset(new GWeakRef);
    g_weak_ref_init(record.ref.get(), element);
    // The raw pointer serves as a key only. If a dead element's address is reused, the old weak
    // reference gives null and the entry is simply replaced.
    auto found = decoderElements_.find(element);
    if (found != decoderElements_.end()) {
      // The same decoder set up again: its earlier handler goes.
      GstElement* live = static_cast<GstElement*>(g_weak_ref_get(found->second.ref.get()));
      if (live != nullptr) {
        if (found->second.signalId != 0) {
          g_signal_handler_disconnect(live, found->second.signalId);
        }
        gst_object_unref(live);
      }
      found->second = std::move(record);
    } else {
      decoderElements_.emplace(element, std::move(record));
    }
    MEDIA_LOGD("add decoder element size = %{public}zu", decoderElements_.size());
    SetIfPresent(element, "player-mode", TRUE);
    bool first = codecTypeList_.empty();
    codecTypeList_.push_back(true);
    // A later hardware decoder gets player-mode only; the sink and the scene settings are left as
    // the first decoder set them.
    if (!first) {
      return;
    }
    SetIfPresent(element, "player-scene", TRUE);
    if (isEnablePerformance_) {
      SetIfPresent(element, "performance-mode", TRUE);
      SetIfPresent(videoSink, "performance-mode", TRUE);
    }
    SetVideoCaps(videoSink, element, "NV12");
    gpointer pool = nullptr;
    if (HasProperty(videoSink, "surface-pool")) {
      g_object_get(videoSink, "surface-pool", &pool, nullptr);
    }
    // If the sink has no such property, pool is still null and null is what the decoder receives.
    SetIfPresent(element, "surface-pool", pool);
  } else if (klass.find(kVideoDecoderKlass) != std::string::npos) {
    codecTypeList_.push_back(false);
    isHardwareDec_ = false;
  }
}

void PlayerCodecCtrl::SetupCodecBufferNum(const std::string& klass, GstElement* videoSink) const
{
  // Takes effect in the sink's own set-up call, when the one queued decoder is software. A
  // hardware decoder set up first leaves the sink's pool settings untouched.
  if (!isHardwareDec_ && klass.find(kVideoSinkKlass) != std::string::npos) {
    SetIfPresent(videoSink, "max-pool-capacity", kSoftwarePoolCapacity);
    SetIfPresent(videoSink, "cache-buffers-num", 1u);
  }
}

void PlayerCodecCtrl::CapsFixErrorCb(const GstElement* decoder, gpointer userData)
{
  if (decoder == nullptr) {
    MEDIA_LOGE("decoder is nullptr");
    return;
  }
  if (userData == nullptr) {
    MEDIA_LOGE("userData is nullptr");
    return;
  }
  MEDIA_LOGD("CapsFixErrorCb in");
  auto* thiz = static_cast<PlayerCodecCtrl*>(userData);
  // A set-up on another thread may replace the notifier meanwhile: call a
  // copy, outside the lock, since it posts work that takes other locks.
  CapsFixErrorNotifier notifier;
  {
    std::lock_guard<std::mutex> lock(thiz->mutex_);
    notifier = thiz->notifyCapsFixError_;
  }
  // An empty notifier is skipped, as calling an empty std::function would throw.
  if (notifier) {
    notifier();
  }
}

void PlayerCodecCtrl::DetectCodecUnSetup(GstElement* element, GstElement* videoSink)
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_LOGD("Codec UnSetup");
  // Software decoders are never in this map, so finding nothing is normal for them.
  auto found = decoderElements_.find(element);
  if (found != decoderElements_.end()) {
    if (found->second.signalId != 0) {
      GstElement* live = static_cast<GstElement*>(g_weak_ref_get(found->second.ref.get()));
      if (live != nullptr) {
        g_signal_handler_disconnect(live, found->second.signalId);
        gst_object_unref(live);
      }
      found->second.signalId = 0;
    }
    decoderElements_.erase(found);
  }
  MEDIA_LOGD("del decoder element size = %{public}zu", decoderElements_.size());
  // Removes one queue entry whether or not the element was found, so this method must run once per
  // decoder set up, in set-up order, or the front entry no longer stands for the decoder in use.
  HlsSwichSoftAndHardCodec(videoSink);
}

// Drops all decoders at once without touching the sink. Emptying codecTypeList_ matters: with a
// stale entry left, the next decoder would count as the second and the sink would not be
// configured for it. The notifier is kept, unlike in the destructor.
void PlayerCodecCtrl::ForgetDecoders()
{
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : decoderElements_) {
    GstElement* live = static_cast<GstElement*>(g_weak_ref_get(entry.second.ref.get()));
    if (live != nullptr) {
      if (entry.second.signalId != 0) {
        g_signal_handler_disconnect(live, entry.second.signalId);
      }
      gst_object_unref(live);
    }
  }
  MEDIA_LOGD("forget %{public}zu decoders, %{public}zu codec types", decoderElements_.size(), codecTypeList_.size());
  decoderElements_.clear();
  codecTypeList_.clear();
  isHardwareDec_ = false;
}

// The front entry is the decoder being removed and the one behind it takes over. For [true, false]
// the front true goes, false differs, and the sink gets a capacity of 10, one cached buffer and
// RGBA. For [true, true] the sink stays as it is.
void PlayerCodecCtrl::HlsSwichSoftAndHardCodec(GstElement* videoSink)
{
  if (codecTypeList_.empty()) {
    MEDIA_LOGE("codec type list is empty");
    return;
  }
  bool oldType = codecTypeList_.front();
  codecTypeList_.pop_front();
  if (codecTypeList_.empty() || codecTypeList_.front() == oldType) {
    MEDIA_LOGD("codec type is empty or the next is same");
    return;
  }
  bool newType = codecTypeList_.front();
  SetIfPresent(videoSink, "max-pool-capacity", newType ? kHardwarePoolCapacity : kSoftwarePoolCapacity);
  SetIfPresent(videoSink, "cache-buffers-num", newType ? 0u : 1u);
  MEDIA_LOGI("Set isHardwareDec_ %{public}d", newType);
  SetIfPresent(videoSink, "is-hardware-decoder", static_cast<gboolean>(newType));
  qvbcMode_.store(newType);
  // No decoder is passed, so only the sink's caps change.
  SetVideoCaps(videoSink, nullptr, newType ? "NV12" : "RGBA");
}

void PlayerCodecCtrl::EnhanceSeekPerformance(bool enable)
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_LOGD("EnhanceSeekPerformance %{public}d", enable);
  ForEachHardwareDecoder([enable](GstElement* decoder) {
    SetIfPresent(decoder, "seeking", static_cast<gboolean>(enable));
    return false;
  });
}

void PlayerCodecCtrl::StopFormatChange()
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_LOGD("StopFormatChange");
  ForEachHardwareDecoder([](GstElement* decoder) {
    SetIfPresent(decoder, "stop-format-change", TRUE);
    return false;
  });
}

// Acts on the first live hardware decoder only, as the callback returns true to end the walk. With
// none alive it returns MSERR_INVALID_OPERATION. MSERR_OK means that a decoder was found, even if
// it lacks the property.
int32_t PlayerCodecCtrl::HandleCodecBuffers(bool enable)
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_LOGD("HandleCodecBuffers %{public}d", enable);
  bool handled = false;
  ForEachHardwareDecoder([enable, &handled](GstElement* decoder) {
    if (enable) {
      SetIfPresent(decoder, "free_codec_buffers", TRUE);
    } else {
      SetIfPresent(decoder, "recover_codec_buffers", FALSE);
    }
    handled = true;
    return true;
  });
  return handled ? MSERR_OK : MSERR_INVALID_OPERATION;
}

}  // namespace Media
}  // namespace MIVO
