// The controller's hooks on the elements playbin builds, its tracks and bit
// rates, and the audio sink's options and events.
#include <chrono>
#include <cstring>

#include "gst_appsrc_engine.h"
#include "libav_ext/libav_ext.h"
#include "media_errors.h"
#include "media_log.h"
#include "playbin2_ctrler.h"
#include "playbin_state.h"
#include "protection_carry.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("PlayBinCtrlerBase");
constexpr guint64 kDefaultConnectSpeed = 0x2000000;
constexpr guint kSoftColorBalance = 0x400;
constexpr guint kNativeVideo = 0x40;
constexpr guint kPlaySinkNoConvert = 0x2000;
constexpr int32_t kMediaTypeAudio = 0;
constexpr int32_t kMediaTypeVideo = 1;
constexpr int32_t kMediaTypeSubtitle = 2;

// These are name prefixes, not whole names, because GStreamer numbers default element names, so an
// instance usually ends in a digit. A match sends the element to OnCodecElementSetup and also lets
// it be hooked for media-decrypt.
const char* const kHwVideoDecoders[] = {"omx_vna_video_decoder_avc", "omx_vna_video_decoder_hevc",
                                        "omx_quro_video_decoder_hevc", "omx_quro_video_decoder_avc"};

using Wrapper = ThizWrapper<PlayBinCtrlerBase>;

// With a start position of 0, rfind can match at index 0 alone, which makes this a prefix test
// with no scan of the rest: "multiqueue0" matches "multiqueue", while "mymultiqueue" gives npos.
// An empty prefix matches any text.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsHwVideoDecoder(const std::string& name) {
  for (const char* prefix : kHwVideoDecoders) {
    if (StartsWith(name, prefix)) {
      return true;
    }
  }
  return false;
}

// Setting a property that a GObject class lacks logs a warning and does nothing, so optional
// properties are probed here first. A null object counts as having no property, which lets callers
// pass a sink that was not created.
bool HasProperty(gpointer object, const char* name) {
  return object != nullptr && g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) != nullptr;
}

// gst_element_get_name returns a fresh copy, so it is put in a std::string and freed here; g_free
// accepts null. The const_cast is there because the macro takes a mutable element, which it does
// not change.
std::string ElementName(const GstElement& elem) {
  gchar* name = gst_element_get_name(const_cast<GstElement*>(&elem));
  std::string result = name != nullptr ? name : "unknown";
  g_free(name);
  return result;
}

// The klass text is a slash-separated path such as "Codec/Decoder/Video", so a substring test
// finds the wanted part wherever it stands. The string belongs to the element's class and must not
// be freed.
bool KlassContains(GstElement& elem, const char* word) {
  const gchar* klass = gst_element_get_metadata(&elem, GST_ELEMENT_METADATA_KLASS);
  if (klass == nullptr) {
    MEDIA_LOGD("gst_element_get_metadata return nullptr");
    return false;
  }
  return std::strstr(klass, word) != nullptr;
}

// The result stays -1 when the element is null or lacks the property, and the track code reads -1
// as "no stream". The property must be of type gint, since g_object_get writes straight into the
// local.
gint IntProperty(GstElement* elem, const char* name) {
  gint value = -1;
  if (HasProperty(elem, name)) {
    g_object_get(elem, name, &value, nullptr);
  }
  return value;
}
}  // namespace

// Creation.

std::shared_ptr<IPlayBinCtrler> IPlayBinCtrler::Create(PlayBinKind kind, const PlayBinCreateParam& createParam) {
  // Init runs as a second step after make_shared because the hooks in this class take
  // weak_from_this(), which is empty until a shared_ptr owns the object. If Init fails, the
  // half-built controller is released on return and the caller gets null.
  if (kind != PlayBinKind::PLAYBIN2) {
    MEDIA_LOGE("kind is't PLAYBIN2");
    return nullptr;
  }
  auto ctrler = std::make_shared<PlayBin2Ctrler>(createParam);
  if (ctrler->Init() != MSERR_OK) {
    MEDIA_LOGE("create playbin2ctrler failed");
    return nullptr;
  }
  return ctrler;
}

PlayBin2Ctrler::PlayBin2Ctrler(const PlayBinCreateParam& createParam) : PlayBinCtrlerBase(createParam) {}

PlayBin2Ctrler::~PlayBin2Ctrler() { MEDIA_LOGD("enter dtor"); }

int32_t PlayBin2Ctrler::OnInit() {
  // The factory returns a floating reference. Sinking it right away gives playbin_ a full
  // reference of its own, so a later container or call cannot take over the floating one and leave
  // this pointer without ownership.
  playbin_ = gst_element_factory_make("playbin", "playbin");
  if (playbin_ == nullptr) {
    MEDIA_LOGE("create playbin failed");
    return MSERR_UNKNOWN;
  }
  (void)gst_object_ref_sink(playbin_);
  return MSERR_OK;
}

// Signal bookkeeping.

bool PlayBinCtrlerBase::ConnectSignal(gpointer object, const char* signal, GCallback callback, GstElement* owner,
                                      const char* wrapFailText) {
  // Each connection has its own heap wrapper around a weak reference, so a signal that arrives
  // after the controller is gone finds nothing instead of a dangling pointer. GLib frees the
  // wrapper through OnDestory when the handler goes. The id is filed under owner and later
  // disconnected from owner, so object and owner must be the same instance. False means the
  // wrapper could not be allocated; a refused connection is logged and still returns true.
  auto* wrapper = new (std::nothrow) Wrapper(weak_from_this());
  if (wrapper == nullptr) {
    MEDIA_LOGE("%{public}s", wrapFailText);
    return false;
  }
  gulong id = g_signal_connect_data(object, signal, callback, wrapper, &Wrapper::OnDestory,
                                    static_cast<GConnectFlags>(0));
  if (id == 0) {
    delete wrapper;
    MEDIA_LOGW("add signal failed, instance: 0x%{public}06lX", MediaFakePointer(this));
    return true;
  }
  AddSignalIds(owner, id);
  return true;
}

// Elements are set up on streaming threads while others are removed or the whole set is torn down,
// so the map has a mutex of its own. One element can hold several ids, such as a decoder hooked
// for more than one signal.
void PlayBinCtrlerBase::AddSignalIds(GstElement* element, gulong signalId) {
  std::lock_guard<std::mutex> lock(signalIdsMutex_);
  signalIds_[element].push_back(signalId);
}

// The ids are moved out under the lock and disconnected after it is released, because
// disconnecting runs the wrapper's destroy callback, which should not run under signalIdsMutex_.
// The entry is erased first, so a second call for the same element finds nothing and returns.
void PlayBinCtrlerBase::RemoveSignalIds(GstElement* element) {
  std::vector<gulong> ids;
  {
    std::lock_guard<std::mutex> lock(signalIdsMutex_);
    auto it = signalIds_.find(element);
    if (it == signalIds_.end()) {
      return;
    }
    ids = std::move(it->second);
    signalIds_.erase(it);
  }
  for (gulong id : ids) {
    g_signal_handler_disconnect(element, id);
  }
}

// The swap empties the map in one step, so a repeated call has nothing left to do. The keys are
// bare pointers that hold no reference, which is why OnElementUnSetup drops an element's entry
// while that element is still alive.
void PlayBinCtrlerBase::DisconnectAllSignals() {
  std::map<GstElement*, std::vector<gulong>> all;
  {
    std::lock_guard<std::mutex> lock(signalIdsMutex_);
    all.swap(signalIds_);
  }
  for (auto& [element, ids] : all) {
    for (gulong id : ids) {
      g_signal_handler_disconnect(element, id);
    }
  }
}

// Set-up steps.

int32_t PlayBinCtrlerBase::DoInitializeForDataSource() {
  // Without an appsrcWrap_ the source is not fed by the application and there is nothing to set
  // up. Prepare runs on each call, whereas the callback and the URI are skipped once
  // isInitialized_ is set.
  std::lock_guard<std::mutex> lock(appsrcMutex_);
  if (appsrcWrap_ == nullptr) {
    return MSERR_OK;
  }
  (void)appsrcWrap_->Prepare();
  if (isInitialized_) {
    return MSERR_OK;
  }
  // The wrapper keeps this callback and the controller keeps the wrapper, so a strong capture
  // would form a cycle and the controller would not be freed. After the controller has gone, the
  // callback answers false.
  std::weak_ptr<PlayBinCtrlerBase> weak = weak_from_this();
  auto notifier = [weak](const InnerMessage& msg) {
    auto strong = weak.lock();
    return strong != nullptr ? strong->OnAppsrcMessageReceived(msg) : false;
  };
  if (appsrcWrap_->SetCallback(notifier) != MSERR_OK) {
    MEDIA_LOGE("set appsrc error callback failed");
    return MSERR_INVALID_OPERATION;
  }
  g_object_set(playbin_, "uri", "appsrc://", nullptr);
  return MSERR_OK;
}

// The sinks must be given to playbin before it builds its output chain, otherwise it picks its
// own. Each sink is optional: a null from the provider leaves that choice to playbin, apart from
// the audio-only case below.
void PlayBinCtrlerBase::SetupCustomElement() {
  if (sinkProvider_ != nullptr) {
    audioSink_ = sinkProvider_->CreateAudioSink();
    if (audioSink_ != nullptr) {
      g_object_set(playbin_, "audio-sink", audioSink_, nullptr);
      SetupAudioSinkSignals();
    }
    videoSink_ = sinkProvider_->CreateVideoSink();
    if (videoSink_ != nullptr) {
      g_object_set(playbin_, "video-sink", videoSink_, nullptr);
    } else if (audioSink_ != nullptr) {
      // Audio only: the audio sink stands in as the video sink.
      g_object_set(playbin_, "video-sink", audioSink_, nullptr);
    }
    // The provider keeps this notifier and may outlive the controller, so it holds a weak pointer
    // and drops messages that come too late.
    std::weak_ptr<PlayBinCtrlerBase> weak = weak_from_this();
    sinkProvider_->SetMsgNotifier([weak](const PlayBinMessage& msg) {
      auto strong = weak.lock();
      if (strong != nullptr) {
        strong->ReportMessage(msg);
      }
    });
  } else {
    MEDIA_LOGI("no sinkprovider, delay the sink selection until the playbin enters pause state.");
  }
  // scaletempo changes the playback rate of audio without changing its pitch. It works on decoded
  // samples, so it is left out when the native stream flag is set. If the plugin is missing,
  // playback goes on and just the speed control is lost.
  if ((renderMode_ & PLAYBIN_RENDER_MODE_NATIVE_STREAM) == 0) {
    GstElement* scaletempo = gst_element_factory_make("scaletempo", "scaletempo");
    if (scaletempo != nullptr) {
      g_object_set(playbin_, "audio-filter", scaletempo, nullptr);
    } else {
      MEDIA_LOGD("can not create scaletempo, the audio playback speed can not be adjusted");
    }
  }
}

// audioSink_ must be non-null here, since its type is read for the signal lookup;
// SetupCustomElement calls this inside its null check.
void PlayBinCtrlerBase::SetupAudioSinkSignals() {
  struct Hook {
    const char* signal;
    GCallback callback;
  };
  // G_CALLBACK erases the function type, so nothing checks that a callback's parameters agree with
  // what its signal sends. When a signal gains or loses an argument, the matching static function
  // has to change with it.
  const Hook hooks[] = {
      {"interrupt-event", G_CALLBACK(&PlayBinCtrlerBase::OnInterruptEventCb)},
      {"audio-first-frame-event", G_CALLBACK(&PlayBinCtrlerBase::OnAudioFirstFrameEventCb)},
      {"device-change-event", G_CALLBACK(&PlayBinCtrlerBase::OnDeviceChangeEventCb)},
      {"segment-updated", G_CALLBACK(&PlayBinCtrlerBase::OnAudioSegmentEventCb)},
      {"audio-service-died", G_CALLBACK(&PlayBinCtrlerBase::OnAudioDiedEventCb)},
  };
  for (const auto& hook : hooks) {
    // A sink without the signal (a plain one in tests) simply has no event.
    if (g_signal_lookup(hook.signal, G_OBJECT_TYPE(audioSink_)) == 0) {
      MEDIA_LOGW("add signal failed, instance: 0x%{public}06lX", MediaFakePointer(this));
      continue;
    }
    (void)ConnectSignal(audioSink_, hook.signal, hook.callback, audioSink_, "can not create this wrapper");
  }
}

void PlayBinCtrlerBase::SetupSourceSetupSignal() {
  (void)ConnectSignal(playbin_, "source-setup", G_CALLBACK(&PlayBinCtrlerBase::SourceSetup), playbin_,
                      "can not create this wrapper");
}

// The signals are connected before the bus is handled, so a failed allocation returns before any
// message processor exists. The new processor is kept in a local until its Init succeeds and is
// then moved into msgProcessor_ under processorMutex_; a failure on the way leaves the old value
// untouched.
int32_t PlayBinCtrlerBase::SetupSignalMessage() {
  MEDIA_LOGD("SetupSignalMessage enter");
  if (!ConnectSignal(playbin_, "element-setup", G_CALLBACK(&PlayBinCtrlerBase::ElementSetup), playbin_,
                     "can not create this wrapper") ||
      !ConnectSignal(playbin_, "audio-changed", G_CALLBACK(&PlayBinCtrlerBase::AudioChanged), playbin_,
                     "can not create this wrapper")) {
    return MSERR_NO_MEMORY;
  }
  // gst_pipeline_get_bus returns a reference that the caller owns, which is why it is released
  // once the processor has been built from it.
  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(playbin_));
  if (bus == nullptr) {
    MEDIA_LOGE("can not get bus");
    return MSERR_UNKNOWN;
  }
  auto notifier = [this](const InnerMessage& msg) { OnMessageReceived(msg); };
  auto processor = std::make_unique<GstMsgProcessor>(*bus, notifier);
  gst_object_unref(bus);
  int32_t ret = processor->Init();
  if (ret != MSERR_OK) {
    return ret;
  }
  // Filters go by element name. Playbin is the first one let through, and OnElementSetup adds
  // decoders, multiqueues and qtdemux as they appear.
  std::string name = ElementName(*playbin_);
  processor->AddMsgFilter(name);
  std::lock_guard<std::mutex> lock(processorMutex_);
  msgProcessor_ = std::move(processor);
  MEDIA_LOGD("SetupSignalMessage exit");
  return MSERR_OK;
}

// deep-element-removed also fires for elements inside nested bins, which matches element-setup, so
// elements deep in the decode chain are released too. Its extra argument, the bin that lost the
// child, is why ElementUnSetup takes a subbin.
int32_t PlayBinCtrlerBase::SetupElementUnSetupSignal() {
  MEDIA_LOGD("SetupElementUnSetupSignal enter");
  if (!ConnectSignal(playbin_, "deep-element-removed", G_CALLBACK(&PlayBinCtrlerBase::ElementUnSetup), playbin_,
                     "can not create this wrapper")) {
    return MSERR_NO_MEMORY;
  }
  return MSERR_OK;
}

// Element hooks.

void PlayBinCtrlerBase::ElementSetup(const GstElement* playbin, GstElement* elem, gpointer userData) {
  (void)playbin;
  // The static callbacks are C entry points for GLib. TakeStrongThiz turns the wrapper's weak
  // reference into a strong one, so the controller cannot be destroyed while the member function
  // runs; null means it has already gone and the event is dropped.
  if (elem == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "elem is nullptr");
    return;
  }
  if (userData == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "userData is nullptr");
    return;
  }
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz != nullptr) {
    thiz->OnElementSetup(*elem);
  }
}

void PlayBinCtrlerBase::ElementUnSetup(const GstElement* playbin, const GstElement* subbin, GstElement* child,
                                       gpointer userData) {
  (void)playbin;
  (void)subbin;
  if (child == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "elem is nullptr");
    return;
  }
  if (userData == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "userData is nullptr");
    return;
  }
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz != nullptr) {
    thiz->OnElementUnSetup(*child);
  }
}

void PlayBinCtrlerBase::SourceSetup(const GstElement* playbin, GstElement* src, gpointer userData) {
  (void)playbin;
  if (src == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "elem is nullptr");
    return;
  }
  if (userData == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "userData is nullptr");
    return;
  }
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz == nullptr) {
    MEDIA_LOGE("playbinCtrl is null");
    return;
  }
  thiz->OnSourceSetup(*src);
}

// This goes by the klass text rather than the name, so software and hardware video decoders both
// match, whatever they are called.
bool PlayBinCtrlerBase::OnVideoDecoderSetup(GstElement& elem) { return KlassContains(elem, "Decoder/Video"); }

// Playbin calls this, usually on a streaming thread, for each element it adds and before that
// element starts to work, so properties and signals set here are in place for the first data.
// mutex_ is not taken, so element setup does not wait for a command that holds it.
void PlayBinCtrlerBase::OnElementSetup(GstElement& elem) {
  std::string name = ElementName(elem);
  MEDIA_LOGI("element setup: %{public}s", name.c_str());
  // Debian's libav video decoders get the platform's resolution messages
  // and first-frame trace from outside.
  (void)mivo_libav_ext_attach(&elem);
  if (OnVideoDecoderSetup(elem) || StartsWith(name, "multiqueue") || StartsWith(name, "qtdemux")) {
    MEDIA_LOGI("add msgfilter element: %{public}s", name.c_str());
    ProcessorAddFilter(name);
  }
  // The name picks the demuxer and g_signal_lookup confirms that this build of it has the signal,
  // because connecting to an unknown signal makes GLib log a warning.
  if ((StartsWith(name, "hlsdemux") || StartsWith(name, "tsdemux")) &&
      g_signal_lookup("drm-info-updated", G_OBJECT_TYPE(&elem)) != 0) {
    MEDIA_LOGI("connect signal from %{public}s", name.c_str());
    (void)ConnectSignal(&elem, "drm-info-updated", G_CALLBACK(&PlayBinCtrlerBase::OnDrmInfoUpdatedSignalReceived),
                        &elem, "can not create this wrapper");
  }
  if (IsHwVideoDecoder(name)) {
    OnCodecElementSetup(elem);
  }
  // The factory name is used because it is fixed, while an instance name carries a number or may
  // be chosen freely. An element that was not made by a factory has none, hence the null check.
  GstElementFactory* factory = gst_element_get_factory(&elem);
  if (factory != nullptr && IsProtectionDroppingParser(GST_OBJECT_NAME(factory))) {
    CarryProtectionAcrossParser(&elem);
  }
  // A hardware decoder can ask for decryption itself, while other streams have a separate drmdec
  // element, so both are candidates. The signal lookup then keeps out decoders that have no
  // media-decrypt.
  if ((StartsWith(name, "drmdec") || IsHwVideoDecoder(name)) &&
      g_signal_lookup("media-decrypt", G_OBJECT_TYPE(&elem)) != 0) {
    MEDIA_LOGI("OnDecryptElementSetup element is : %{public}s", name.c_str());
    (void)ConnectSignal(&elem, "media-decrypt", G_CALLBACK(&PlayBinCtrlerBase::OnMediaDecryptSignalReceived), &elem,
                        "can not create this wrapper");
  }
  OnAdaptiveElementSetup(elem);
  // isHttpSource_ has to be settled before uridecodebin is set up, because the choice is made
  // once, here. For an HTTP source the signal stays unconnected, and an installed sort listener is
  // not called.
  if (!isHttpSource_ && name.find("uridecodebin") != std::string::npos) {
    (void)ConnectSignal(&elem, "autoplug-sort", G_CALLBACK(&PlayBinCtrlerBase::AutoPlugSort), &elem,
                        "can not create this wrapper");
  }
  // The parser is dropped by Stop on the command thread while streaming
  // threads still set elements up: take a copy first.
  std::shared_ptr<PlayerTrackParse> trackParse = std::atomic_load(&trackParse_);
  if (trackParse != nullptr) {
    trackParse->OnElementSetup(elem);
  }
  // The listener is copied under the lock and called after it is released. Called under the lock,
  // a listener that installs another one would deadlock on listenerMutex_, which is not recursive.
  ElemSetupListener listener;
  {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listener = elemSetupListener_;
  }
  if (listener) {
    listener(elem);
  }
}

// The track parser and the listener see the element first, while its signals are still connected.
// RemoveSignalIds comes last but still inside the signal, when the element is alive, so no stale
// pointer stays behind as a key in signalIds_.
void PlayBinCtrlerBase::OnElementUnSetup(GstElement& elem) {
  MEDIA_LOGI("element unsetup: %{public}s", ElementName(elem).c_str());
  std::shared_ptr<PlayerTrackParse> trackParse = std::atomic_load(&trackParse_);
  if (trackParse != nullptr) {
    trackParse->OnElementUnSetup(elem);
  }
  ElemSetupListener listener;
  {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listener = elemUnSetupListener_;
  }
  if (listener) {
    listener(elem);
  }
  RemoveSignalIds(&elem);
}

// Adaptive demuxers, such as those for HLS and DASH, are known by their klass, so no list of names
// is needed. Those without an is-live-scene signal are left as they are.
void PlayBinCtrlerBase::OnAdaptiveElementSetup(GstElement& elem) {
  const gchar* klass = gst_element_get_metadata(&elem, GST_ELEMENT_METADATA_KLASS);
  if (klass == nullptr || std::strstr(klass, "Demuxer/Adaptive") == nullptr) {
    return;
  }
  MEDIA_LOGI("get element_name %{public}s, get metadata %{public}s", ElementName(elem).c_str(), klass);
  if (g_signal_lookup("is-live-scene", G_OBJECT_TYPE(&elem)) != 0) {
    (void)ConnectSignal(&elem, "is-live-scene", G_CALLBACK(&PlayBinCtrlerBase::OnIsLiveStream), &elem,
                        "can not create this wrapper");
  }
}

// The type name tells the source kinds apart, since the instance name can be anything. It comes
// from the factory if there is one, otherwise from the object itself.
void PlayBinCtrlerBase::OnSourceSetup(GstElement& src) {
  GstElementFactory* factory = gst_element_get_factory(&src);
  const gchar* typeName = factory != nullptr ? g_type_name(gst_element_factory_get_element_type(factory))
                                             : g_type_name(G_OBJECT_TYPE(&src));
  if (typeName == nullptr) {
    MEDIA_LOGE("eleTypeName is nullptr");
    return;
  }
  // This is the lock that DoInitializeForDataSource takes, so appsrcWrap_ cannot change between
  // the null check and SetAppsrc. An appsrc that arrives while no wrapper exists matches neither
  // branch and is left alone.
  std::lock_guard<std::mutex> lock(appsrcMutex_);
  if (std::strstr(typeName, "GstAppSrc") != nullptr && appsrcWrap_ != nullptr) {
    if (HasProperty(&src, "datasrc-mode")) {
      g_object_set(&src, "datasrc-mode", TRUE, nullptr);
    }
    (void)appsrcWrap_->SetAppsrc(&src);
  } else if (std::strstr(typeName, "GstCurlHttpSrc") != nullptr) {
    g_object_set(&src, "ssl-ca-file", "/etc/ssl/certs/cacert.pem", nullptr);
    MEDIA_LOGI("0x%{public}06lX setup curl_http ca_file done", MediaFakePointer(this));
  }
}

GValueArray* PlayBinCtrlerBase::AutoPlugSort(const GstElement* uriDecoder, GstPad* pad, GstCaps* caps,
                                             GValueArray* factories, gpointer userData) {
  // Returning null tells uridecodebin to keep its own order of factories. Each failed check
  // therefore falls back to the default choice of decoders and does not stop playback.
  if (uriDecoder == nullptr) {
    MEDIA_LOGE("uriDecoder is null");
    return nullptr;
  }
  if (pad == nullptr) {
    MEDIA_LOGE("pad is null");
    return nullptr;
  }
  if (caps == nullptr) {
    MEDIA_LOGE("caps is null");
    return nullptr;
  }
  if (factories == nullptr) {
    MEDIA_LOGE("factories is null");
    return nullptr;
  }
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz == nullptr) {
    MEDIA_LOGE("thizStrong is null");
    return nullptr;
  }
  return thiz->OnAutoPlugSort(*factories);
}

// By GStreamer's rule a non-null result is a new array that the element takes over and frees, so a
// listener must not return the array it was given. With no listener installed the order stays as
// it was.
GValueArray* PlayBinCtrlerBase::OnAutoPlugSort(GValueArray& factories) {
  MEDIA_LOGD("OnAutoPlugSort");
  AutoPlugSortListener listener;
  {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listener = autoPlugSortListener_;
  }
  return listener ? listener(&factories) : nullptr;
}

// Only a live stream is reported. A false value sends nothing, so a receiver has to treat the
// absence of this message as "not live".
void PlayBinCtrlerBase::OnIsLiveStream(const GstElement* demux, gboolean isLiveStream, gpointer userData) {
  (void)demux;
  MEDIA_LOGI("is live stream: %{public}d", isLiveStream);
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz == nullptr || !isLiveStream) {
    return;
  }
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::SubType;
  msg.subType = PlayBinMsgSubType::IsLiveStream;
  thiz->ReportMessage(msg);
}

// The three setters take mutex_ first and listenerMutex_ second, and that order must be kept. The
// hooks take listenerMutex_ alone, so they do not wait for a long command. A listener applies to
// elements set up after this call and is not replayed for earlier ones.
void PlayBinCtrlerBase::SetElemSetupListener(ElemSetupListener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::lock_guard<std::mutex> listenerLock(listenerMutex_);
  elemSetupListener_ = listener;
}

void PlayBinCtrlerBase::SetElemUnSetupListener(ElemSetupListener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::lock_guard<std::mutex> listenerLock(listenerMutex_);
  elemUnSetupListener_ = listener;
}

void PlayBinCtrlerBase::SetAutoPlugSortListener(AutoPlugSortListener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::lock_guard<std::mutex> listenerLock(listenerMutex_);
  autoPlugSortListener_ = listener;
}

void PlayBinCtrlerBase::RemoveGstPlaySinkVideoConvertPlugin() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (playbin_ == nullptr) {
    MEDIA_LOGE("playbin_ is nullptr");
    return;
  }
  // The current flags are read first so that unrelated bits survive. For example, 0x617 loses
  // 0x400 and becomes 0x217, then gains 0x40 and 0x2000 and becomes 0x2257. The log below comes
  // before the check, so it shows the wanted value even when the flags are then kept.
  guint flags = 0;
  g_object_get(playbin_, "flags", &flags, nullptr);
  flags &= ~kSoftColorBalance;
  flags |= kNativeVideo | kPlaySinkNoConvert;
  MEDIA_LOGI("set gstplaysink flags %{public}d", flags);
  // The three bits are one switch: the play sink without its video
  // conversion. A playbin whose flags lack the no-convert bit would take
  // the other two only, and then offer the sink no conversion at all,
  // which decoders whose output the sink does not take cannot pass; such
  // a playbin keeps its flags.
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(playbin_), "flags");
  // The mask of a flags class is the OR of all the values it defines, so a missing bit in it means
  // that this playbin does not know the flag.
  if (spec == nullptr || !G_IS_PARAM_SPEC_FLAGS(spec) ||
      (G_PARAM_SPEC_FLAGS(spec)->flags_class->mask & kPlaySinkNoConvert) == 0) {
    MEDIA_LOGI("playbin has no play sink no-convert flag, flags kept");
    return;
  }
  WritePlaybinFlags(playbin_, flags);
}

// Tracks.

int32_t PlayBinCtrlerBase::GetVideoTrackInfo(std::vector<Format>& videoTrack) {
  // The track queries work on their own reference without taking mutex_, so they can run while a
  // command is in progress. If trackParse_ is dropped meanwhile, the copy keeps the parser alive
  // until the call ends.
  std::shared_ptr<PlayerTrackParse> trackParse = std::atomic_load(&trackParse_);
  if (trackParse == nullptr) {
    MEDIA_LOGE("trackParse_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  return trackParse->GetVideoTrackInfo(videoTrack);
}

int32_t PlayBinCtrlerBase::GetAudioTrackInfo(std::vector<Format>& audioTrack) {
  std::shared_ptr<PlayerTrackParse> trackParse = std::atomic_load(&trackParse_);
  if (trackParse == nullptr) {
    MEDIA_LOGE("trackParse_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  return trackParse->GetAudioTrackInfo(audioTrack);
}

int32_t PlayBinCtrlerBase::GetSubtitleTrackInfo(std::vector<Format>& subtitleTrack) {
  std::shared_ptr<PlayerTrackParse> trackParse = std::atomic_load(&trackParse_);
  if (trackParse == nullptr) {
    MEDIA_LOGE("trackParse_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  return trackParse->GetSubtitleTrackInfo(subtitleTrack);
}

namespace {
// This message marks the end of a track request whatever its outcome. Refusals send it as well as
// completed changes, so a receiver that waits for it is not left hanging.
PlayBinMessage TrackDoneMsg() {
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::SubType;
  msg.subType = PlayBinMsgSubType::TrackDone;
  return msg;
}
}  // namespace

int32_t PlayBinCtrlerBase::SelectTrack(int32_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The code reported through OnError and the code returned can differ, so both are passed in.
  // Choosing the track that is already selected, for instance, reports its text with MSERR_OK and
  // also returns MSERR_OK.
  auto refuse = [this](int32_t reported, const char* text, int32_t result) {
    OnError(reported, text);
    ReportMessage(TrackDoneMsg());
    return result;
  };
  if (trackParse_ == nullptr) {
    MEDIA_LOGE("trackParse_ is nullptr");
    ReportMessage(TrackDoneMsg());
    return MSERR_INVALID_OPERATION;
  }
  // index is the caller's track number, while innerIndex is the number that playbin's
  // current-audio and current-text use for streams of one type. The two must not be mixed up when
  // comparing with those properties.
  int32_t innerIndex = -1;
  int32_t trackType = -1;
  int32_t ret = trackParse_->GetTrackInfo(index, innerIndex, trackType);
  if (ret != MSERR_OK) {
    return refuse(ret, "Invalid track index!", ret);
  }
  // The track is known to the parser but has no stream number in playbin, so there is nothing to
  // switch to.
  if (innerIndex < 0) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "innerIndex >= 0", "MSERR_INVALID_OPERATION");
    return refuse(MSERR_INVALID_OPERATION, "This track is currently not supported!", MSERR_INVALID_OPERATION);
  }
  if (trackType == kMediaTypeSubtitle) {
    // current-text alone does not tell whether subtitles are on, because DeselectTrack hides them
    // without changing it. If track 0 is selected, deselected and selected again, current-text is
    // still 0, but the cleared flag lets the second selection through.
    gint currentIndex = IntProperty(playbin_, "current-text");
    if (hasSubtitleTrackSelected_ && innerIndex == currentIndex) {
      MEDIA_LOGE("%{public}s, check failed! ret = %{public}s",
                 "(!hasSubtitleTrackSelected_ || innerIndex != currentIndex)", "MSERR_OK");
      return refuse(MSERR_OK, "This track has already been selected!", MSERR_OK);
    }
    MEDIA_LOGI("start select subtitle track %{public}d", innerIndex);
    isTrackChanging_ = true;
    trackChangeType_ = kMediaTypeSubtitle;
    if (HasProperty(subtitleSink_, "change-track")) {
      g_object_set(subtitleSink_, "change-track", TRUE, nullptr);
    }
    // The start time is saved before it is overwritten. GST_CLOCK_TIME_NONE tells GStreamer to
    // stop managing the start and base time of the pipeline on its own, so the clock handling is
    // not disturbed while the text stream is switched.
    trackChangeStartTime_ = static_cast<int64_t>(gst_element_get_start_time(playbin_));
    gst_element_set_start_time(playbin_, GST_CLOCK_TIME_NONE);
    g_object_set(playbin_, "current-text", innerIndex, nullptr);
    hasSubtitleTrackSelected_ = true;
    if (HasProperty(subtitleSink_, "enable-display")) {
      g_object_set(subtitleSink_, "enable-display", TRUE, nullptr);
    }
    // No TrackDone is sent here, since the change is still under way with isTrackChanging_ set.
    // ReportTrackChange sends it once the switch has completed.
    return MSERR_OK;
  }
  if (trackType != kMediaTypeAudio) {
    return refuse(MSERR_INVALID_VAL, "The track type does not support this operation!", MSERR_INVALID_OPERATION);
  }
  // The switch relies on a flushing seek back to seekPos_, and audio tracks are changed only while
  // the player is prepared. Subtitles have been handled above and are not bound to this state.
  if (GetCurrState() != preparedState_) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "GetCurrState() == preparedState_",
               "MSERR_INVALID_OPERATION");
    return refuse(MSERR_INVALID_OPERATION, "Audio tracks can only be selected in the prepared state!",
                  MSERR_INVALID_OPERATION);
  }
  gint currentIndex = IntProperty(playbin_, "current-audio");
  if (innerIndex == currentIndex) {
    return refuse(MSERR_OK, "This track has already been selected!", MSERR_OK);
  }
  trackChangeStartTime_ = static_cast<int64_t>(gst_element_get_start_time(playbin_));
  // Both fields are set before the seek, because audio-changed can fire on another thread as soon
  // as playbin switches. OnAudioChanged then sees isTrackChanging_ and holds its report back, and
  // GetCurrentTrack goes on answering with the old audioIndex_.
  trackChangeType_ = kMediaTypeAudio;
  isTrackChanging_ = true;
  // The flushing seek goes first: switching the selector's active pad while
  // the old branch sits prerolled, then flushing, deadlocks the selector
  // against the multiqueue.
  ret = SeekInternal(seekPos_, ClosestSync);
  g_object_set(playbin_, "current-audio", innerIndex, nullptr);
  return ret;
}

// Subtitles can be turned off, but audio cannot: deselecting an audio track means going back to
// stream 0. The checks run in the same order as in SelectTrack, and each refusal likewise ends
// with TrackDone.
int32_t PlayBinCtrlerBase::DeselectTrack(int32_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto refuse = [this](int32_t reported, const char* text, int32_t result) {
    OnError(reported, text);
    ReportMessage(TrackDoneMsg());
    return result;
  };
  if (trackParse_ == nullptr) {
    MEDIA_LOGE("trackParse_ is nullptr");
    ReportMessage(TrackDoneMsg());
    return MSERR_INVALID_OPERATION;
  }
  int32_t innerIndex = -1;
  int32_t trackType = -1;
  int32_t ret = trackParse_->GetTrackInfo(index, innerIndex, trackType);
  if (ret != MSERR_OK) {
    return refuse(ret, "Invalid track index!", ret);
  }
  if (innerIndex < 0) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "innerIndex >= 0", "MSERR_INVALID_OPERATION");
    return refuse(MSERR_INVALID_OPERATION, "This track has not been selected yet!", MSERR_INVALID_OPERATION);
  }
  if (trackType == kMediaTypeSubtitle) {
    gint currentIndex = IntProperty(playbin_, "current-text");
    if (hasSubtitleTrackSelected_ && innerIndex == currentIndex) {
      // The flag must be cleared before ReportTrackChange, because OnSubtitleChanged reads it to
      // decide between a real index and -1. Hiding the text needs no seek, so the change is
      // reported at once instead of on a later event.
      hasSubtitleTrackSelected_ = false;
      if (HasProperty(subtitleSink_, "enable-display")) {
        g_object_set(subtitleSink_, "enable-display", FALSE, nullptr);
      }
      trackChangeType_ = kMediaTypeSubtitle;
      ReportTrackChange();
      return MSERR_OK;
    }
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s",
               "(hasSubtitleTrackSelected_ && innerIndex == currentIndex)", "MSERR_INVALID_OPERATION");
    return refuse(MSERR_INVALID_OPERATION, "This track has not been selected yet!", MSERR_INVALID_OPERATION);
  }
  if (trackType != kMediaTypeAudio) {
    return refuse(MSERR_INVALID_VAL, "The track type does not support this operation!", MSERR_INVALID_VAL);
  }
  if (GetCurrState() != preparedState_) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "GetCurrState() == preparedState_",
               "MSERR_INVALID_OPERATION");
    return refuse(MSERR_INVALID_OPERATION, "Audio tracks can only be deselected in the prepared state!",
                  MSERR_INVALID_OPERATION);
  }
  gint currentIndex = IntProperty(playbin_, "current-audio");
  if (innerIndex != currentIndex) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "innerIndex == currentIndex", "MSERR_INVALID_OPERATION");
    return refuse(MSERR_INVALID_OPERATION, "This track has not been selected yet!", MSERR_INVALID_OPERATION);
  }
  // Stream 0 is where a deselect leads, so there is nothing left to do when it is current. With
  // current-audio at 2, deselecting that track seeks and then sets 0; with current-audio at 0, the
  // request ends here with MSERR_OK.
  if (currentIndex == 0) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "currentIndex != 0", "MSERR_OK");
    return refuse(MSERR_OK, "The current audio track is already the default track!", MSERR_OK);
  }
  trackChangeType_ = kMediaTypeAudio;
  isTrackChanging_ = true;
  ret = SeekInternal(seekPos_, ClosestSync);  // first, as in SelectTrack
  g_object_set(playbin_, "current-audio", 0, nullptr);
  return ret;
}

int32_t PlayBinCtrlerBase::GetCurrentTrack(int32_t trackType, int32_t& index) {
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_LOGD("GetCurrentTrack in");
  if (trackParse_ == nullptr || playbin_ == nullptr) {
    return MSERR_INVALID_OPERATION;
  }
  int32_t innerIndex = -1;
  if (trackType == kMediaTypeVideo) {
    innerIndex = IntProperty(playbin_, "current-video");
  } else if (trackType == kMediaTypeAudio) {
    // During a change playbin's property may already name the new stream although the switch has
    // not been reported. audioIndex_ still holds the last one accepted for reporting, so the
    // answer agrees with the messages sent so far.
    innerIndex = isTrackChanging_ ? audioIndex_.load() : IntProperty(playbin_, "current-audio");
  } else {
    // Any type other than video or audio is handled as subtitle. With no subtitle selected the
    // answer is -1, whatever current-text says.
    if (!hasSubtitleTrackSelected_) {
      index = -1;
      return MSERR_OK;
    }
    innerIndex = IntProperty(playbin_, "current-text");
  }
  // A negative number means that no such stream is active. That is a valid answer, so it is passed
  // on with MSERR_OK and not looked up in the parser.
  if (innerIndex < 0) {
    index = innerIndex;
    return MSERR_OK;
  }
  return trackParse_->GetTrackIndex(innerIndex, trackType == kMediaTypeVideo || trackType == kMediaTypeAudio
                                                    ? trackType
                                                    : kMediaTypeSubtitle,
                                    index);
}

// OnAudioChanged returns early while isTrackChanging_ is set, so for an audio change that flag has
// to be cleared before this is called. TrackDone follows in either case, also when the change
// itself gave nothing to report.
void PlayBinCtrlerBase::ReportTrackChange() {
  MEDIA_LOGI("Seek event completed, report track change!");
  if (trackChangeType_ == kMediaTypeSubtitle) {
    OnSubtitleChanged();
  } else if (trackChangeType_ == kMediaTypeAudio) {
    OnAudioChanged();
  }
  ReportMessage(TrackDoneMsg());
}

void PlayBinCtrlerBase::AudioChanged(const GstElement* playbin, gpointer userData) {
  (void)playbin;
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "thizStrong != nullptr");
    return;
  }
  thiz->OnAudioChanged();
}

// This is reached from playbin's audio-changed signal and from ReportTrackChange. It works on
// copies of the parser and playbin pointers and must not take mutex_, which a command may be
// holding.
void PlayBinCtrlerBase::OnAudioChanged() {
  std::shared_ptr<PlayerTrackParse> trackParse = std::atomic_load(&trackParse_);
  GstElement* playbin = playbin_;
  if (playbin == nullptr || trackParse == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "playbin_ != nullptr && trackParse_ != nullptr");
    return;
  }
  if (!trackParse->FindTrackInfo()) {
    MEDIA_LOGI("0x%{public}06lX The plugin has been cleared, no need to report it", MediaFakePointer(this));
    // While preparing, the signal can come before the parser has tracks to look up.
    // defaultAudioPending_ records that the default track is still to be announced, and it is
    // cleared as soon as a later call finds the tracks.
    if (GetCurrState() == preparingState_) {
      defaultAudioPending_ = true;
    }
    return;
  }
  defaultAudioPending_ = false;
  gint audioIndex = IntProperty(playbin, "current-audio");
  MEDIA_LOGI("0x%{public}06lX AudioChanged, current-audio %{public}d", MediaFakePointer(this), audioIndex);
  // The order of these checks matters. Say audioIndex_ is 0 and stream 1 is chosen: the signal
  // during the change finds 1, sees isTrackChanging_ and leaves without storing it. The call after
  // the seek still finds 1 different from 0, stores it and reports. Storing it earlier would make
  // that second call look like no change.
  if (audioIndex == audioIndex_) {
    MEDIA_LOGI("Audio Not Changed");
    return;
  }
  if (isTrackChanging_) {
    MEDIA_LOGI("Waiting for the seek event to complete, not reporting at this time!");
    return;
  }
  audioIndex_ = audioIndex;
  int32_t index = -1;
  if (trackParse->GetTrackIndex(audioIndex, kMediaTypeAudio, index) != MSERR_OK) {
    MEDIA_LOGE("%{public}s, check failed!",
               "trackParse_->GetTrackIndex(audioIndex, MediaType::MEDIA_TYPE_AUD, index) == MSERR_OK");
    return;
  }
  Format format;
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::SubType;
  // The first index found while preparing is playbin's own choice, so it goes out as DefaultTrack
  // with a track type. In other states it is a switch and goes out as AudioTrackChanged with the
  // selected mark.
  if (GetCurrState() == preparingState_) {
    MEDIA_LOGI("0x%{public}06lX defaule audio index %{public}d, inner index %{public}d", MediaFakePointer(this),
               index, audioIndex);
    format.PutIntValue("track_index", index);
    format.PutIntValue("track_type", kMediaTypeAudio);
    msg.subType = PlayBinMsgSubType::DefaultTrack;
  } else {
    format.PutIntValue("track_index", index);
    format.PutIntValue("track_is_select", 1);
    msg.subType = PlayBinMsgSubType::AudioTrackChanged;
  }
  msg.extra = format;
  ReportMessage(msg);
}

void PlayBinCtrlerBase::OnSubtitleChanged() {
  // DeselectTrack reaches this through ReportTrackChange with mutex_ held, so taking that lock
  // here would deadlock.
  std::shared_ptr<PlayerTrackParse> trackParse = std::atomic_load(&trackParse_);
  if (playbin_ == nullptr || trackParse == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "playbin_ != nullptr && trackParse_ != nullptr");
    return;
  }
  if (!trackParse->FindTrackInfo()) {
    MEDIA_LOGI("0x%{public}06lX The plugin has been cleared, no need to report it", MediaFakePointer(this));
    return;
  }
  // An index of -1 stays in place when subtitles are off, and the message is still sent, so the
  // receiver learns that no subtitle track is current.
  int32_t index = -1;
  if (hasSubtitleTrackSelected_) {
    gint textIndex = IntProperty(playbin_, "current-text");
    MEDIA_LOGI("SubtitleChanged, current text: %{public}d", textIndex);
    if (trackParse->GetTrackIndex(textIndex, kMediaTypeSubtitle, index) != MSERR_OK) {
      MEDIA_LOGE("%{public}s, check failed!",
                 "trackParse_->GetTrackIndex(textIndex, MediaType::MEDIA_TYPE_SUBTITLE, index) == MSERR_OK");
      return;
    }
  } else {
    MEDIA_LOGI("SubtitleChanged, current text: -1");
  }
  Format format;
  format.PutIntValue("track_index", index);
  format.PutIntValue("track_is_select", 1);
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::SubType;
  msg.subType = PlayBinMsgSubType::SubtitleTrackChanged;
  msg.extra = format;
  ReportMessage(msg);
}

// Bit rates.

void PlayBinCtrlerBase::OnBitRateParseCompleteCb(const GstElement* playbin, uint32_t* bitrateInfo,
                                                 uint32_t bitrateNum, gpointer userData) {
  (void)playbin;
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz == nullptr || bitrateInfo == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "thizStrong != nullptr");
    return;
  }
  MEDIA_LOGI("bitrateNum = %{public}u", bitrateNum);
  {
    // The rates are appended to those already known, so a second signal adds to the list.
    // SelectBitRate checks this list from the command thread, hence the lock, which is released
    // before the report goes out.
    std::lock_guard<std::mutex> lock(thiz->bitRateMutex_);
    for (uint32_t i = 0; i < bitrateNum; i++) {
      MEDIA_LOGI("bitrate = %{public}u", bitrateInfo[i]);
      thiz->bitRateVec_.push_back(bitrateInfo[i]);
    }
  }
  Format format;
  // The length is in bytes, not entries: three rates give 12. A receiver has to divide by
  // sizeof(uint32_t) to get the count back.
  format.PutBuffer("bitrate", reinterpret_cast<const uint8_t*>(bitrateInfo), bitrateNum * sizeof(uint32_t));
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::SubType;
  msg.subType = PlayBinMsgSubType::BitRateCollect;
  msg.extra = format;
  thiz->ReportMessage(msg);
}

void PlayBinCtrlerBase::OnSelectBitrateDoneCb(const GstElement* playbin, uint32_t bandwidth, gpointer userData) {
  (void)playbin;
  MEDIA_LOGI("OnSelectBitrateDoneCb, Get bandwidth is: %{public}u", bandwidth);
  auto thiz = Wrapper::TakeStrongThiz(userData);
  // A bandwidth of 0 carries no result, so it leaves the pending mark and the recorded speed as
  // they were.
  if (bandwidth == 0 || thiz == nullptr) {
    return;
  }
  // connectSpeed_ takes the value that playbin confirmed, not the one that was asked for.
  // SelectBitRate compares against it, so it must change here and not when the request is made.
  thiz->isSelectBitRate_ = false;
  thiz->connectSpeed_ = bandwidth;
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::BitRateDone;
  msg.code = static_cast<int32_t>(bandwidth);
  thiz->ReportMessage(msg);
}

int32_t PlayBinCtrlerBase::SelectBitRate(uint32_t bandwidth) {
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_LOGI("enter SelectBitRate, bandwidth: %{public}u", bandwidth);
  {
    std::lock_guard<std::mutex> bitRateLock(bitRateMutex_);
    // Until the stream has announced its rates there is nothing to choose from, so a request made
    // too early is refused and not remembered.
    if (bitRateVec_.empty()) {
      MEDIA_LOGE("BitRate is empty");
      return MSERR_INVALID_OPERATION;
    }
  }
  // With 800000 in use and nothing pending, asking for 800000 changes nothing, and BitRateDone is
  // sent at once. If a switch to 2000000 is still pending, the same request has to be written
  // again, otherwise the pending switch would win; that is what the second condition is for.
  if (bandwidth != connectSpeed_ || isSelectBitRate_) {
    MEDIA_LOGI("set bandwidth to: %{public}u", bandwidth);
    isSelectBitRate_ = true;
    if (playbin_ != nullptr) {
      g_object_set(playbin_, "connection-speed", static_cast<guint64>(bandwidth), nullptr);
    }
  } else {
    PlayBinMessage msg;
    msg.type = PlayBinMsgType::BitRateDone;
    msg.code = static_cast<int32_t>(bandwidth);
    ReportMessage(msg);
  }
  return MSERR_OK;
}

void PlayBinCtrlerBase::SetAutoSelectBitrate(bool enable) {
  // No command lock: the element's own property lock suffices.
  GstElement* playbin = playbin_;
  if (playbin == nullptr) {
    return;
  }
  // For playbin a connection-speed of 0 means unknown, which leaves adaptive demuxers to choose a
  // rate from the bandwidth they measure.
  if (enable) {
    g_object_set(playbin, "connection-speed", static_cast<guint64>(0), nullptr);
  } else if (connectSpeed_ == 0) {
    g_object_set(playbin, "connection-speed", kDefaultConnectSpeed, nullptr);
  }
}

// The audio sink.

int32_t PlayBinCtrlerBase::SetAudioRendererInfo(const uint32_t rendererInfo, const int32_t rendererFlag) {
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  return DoSetAudioRendererInfo(rendererInfo, rendererFlag);
}

int32_t PlayBinCtrlerBase::DoSetAudioRendererInfo(uint32_t rendererInfo, int32_t rendererFlag) {
  // The values are stored before the sink is looked at, so they are kept even when there is no
  // audio sink yet. Only audio-renderer-desc is probed, so a sink that has it must have
  // audio-renderer-flag as well.
  rendererInfo_ = rendererInfo;
  rendererFlag_ = rendererFlag;
  if (audioSink_ != nullptr) {
    MEDIA_LOGI("SetAudioRendererInfo to audio sink");
    if (HasProperty(audioSink_, "audio-renderer-desc")) {
      g_object_set(audioSink_, "audio-renderer-desc", rendererInfo, "audio-renderer-flag", rendererFlag, nullptr);
    }
  }
  return MSERR_OK;
}

void PlayBinCtrlerBase::SetAudioInterruptMode(const int32_t interruptMode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (HasProperty(audioSink_, "audio-interrupt-mode")) {
    g_object_set(audioSink_, "audio-interrupt-mode", interruptMode, nullptr);
  }
}

int32_t PlayBinCtrlerBase::SetAudioEffectMode(const int32_t effectMode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (audioSink_ == nullptr) {
    return MSERR_OK;
  }
  // The mode is read back because g_object_set reports no failure, so comparing is how a rejected
  // value is noticed. A sink without the property leaves -1 here and the mode counts as invalid,
  // while having no sink at all is accepted.
  gint readBack = -1;
  if (HasProperty(audioSink_, "audio-effect-mode")) {
    g_object_set(audioSink_, "audio-effect-mode", effectMode, nullptr);
    g_object_get(audioSink_, "audio-effect-mode", &readBack, nullptr);
  }
  if (readBack != effectMode) {
    MEDIA_LOGE("failed to set audio-effect-mode");
    return MSERR_INVALID_VAL;
  }
  return MSERR_OK;
}

void PlayBinCtrlerBase::OnInterruptEventCb(const GstElement* audioSink, const uint32_t eventType,
                                           const uint32_t forceType, const uint32_t hintType, gpointer userData) {
  (void)audioSink;
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "thizStrong != nullptr");
    return;
  }
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::AudioSink;
  msg.subType = PlayBinMsgAudioSubType::Interrupt;
  // Three numbers are packed into one: event 1, force 1 and hint 3 give 0x10103. Force and hint
  // must each stay below 256, or they would run into the field above them.
  msg.extra = static_cast<uint32_t>((eventType << 16) | (forceType << 8) | hintType);
  thiz->ReportMessage(msg);
}

void PlayBinCtrlerBase::OnAudioFirstFrameEventCb(const GstElement* audioSink, const uint64_t latency,
                                                 gpointer userData) {
  (void)audioSink;
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "thizStrong != nullptr");
    return;
  }
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::AudioSink;
  msg.subType = PlayBinMsgAudioSubType::AudioFirstFrame;
  msg.extra = static_cast<uint64_t>(latency);
  thiz->ReportMessage(msg);
}

void PlayBinCtrlerBase::OnDeviceChangeEventCb(const GstElement* audioSink, gpointer deviceInfo, const int32_t reason,
                                              gpointer userData) {
  (void)audioSink;
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "thizStrong != nullptr");
    return;
  }
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::AudioSink;
  msg.subType = PlayBinMsgAudioSubType::DeviceChange;
  msg.extra = std::pair<void*, const int32_t>(deviceInfo, reason);
  thiz->ReportMessage(msg);
}

void PlayBinCtrlerBase::OnAudioSegmentEventCb(const GstElement* audioSink, gpointer userData) {
  (void)audioSink;
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "thizStrong != nullptr");
    return;
  }
  // The subtitle sink is told when the audio sink's segment changes, so that it can follow the new
  // audio timing. A missing subtitle sink, or one without the property, is skipped by the probe.
  GstElement* subtitleSink = thiz->subtitleSink_;
  if (HasProperty(subtitleSink, "segment-updated")) {
    g_object_set(subtitleSink, "segment-updated", TRUE, nullptr);
  }
}

// Unlike the other sink events this one is sent as an Error message, because no more audio can be
// played through a service that has died.
void PlayBinCtrlerBase::OnAudioDiedEventCb(const GstElement* audioSink, gpointer userData) {
  (void)audioSink;
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "thizStrong != nullptr");
    return;
  }
  MEDIA_LOGE("audio service died callback");
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::Error;
  msg.subType = 1;
  msg.code = MSERR_AUDIO_SERVICE_GONE;
  msg.extra = std::string("audio service died!");
  thiz->ReportMessage(msg);
}

// DRM.

namespace {
constexpr uint32_t kMaxDrmIdLength = 16;
constexpr uint32_t kMaxDrmSubsamples = 64;
constexpr gint kDecryptBadArguments = 1;
constexpr gint kDecryptNoModule = 2;
constexpr gint kDecryptFailed = 3;
// This bounds how long a demuxer's thread may be held up while the application fetches its keys.
constexpr auto kDrmWait = std::chrono::seconds(10);
}  // namespace

int32_t PlayBinCtrlerBase::SetDecryptConfig(const sptr<DrmStandard::IMediaKeySessionService>& keySessionProxy,
                                            bool svp) {
  MEDIA_LOGI("0x%{public}06lX is now the playerCtrlerBase for SetDecryptConfig", MediaFakePointer(this));
  std::lock_guard<std::mutex> lock(mutex_);
  if (keySessionProxy == nullptr) {
    MEDIA_LOGE("keySessionProxy is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  keySessionServiceProxy_ = keySessionProxy;
  svpMode_ = svp ? 1 : 0;
  sptr<DrmStandard::IMediaDecryptModuleService> module;
  if (keySessionServiceProxy_->GetMediaDecryptModule(module) != 0 || module == nullptr) {
    MEDIA_LOGE("can not get DRM decryptModule");
    return MSERR_INVALID_OPERATION;
  }
  {
    // The decrypt callback runs on a streaming thread and takes decryptMutex_ alone, so it need
    // not wait for a command that holds mutex_. The module is stored before isDrmPrepared_ is set
    // below, so a demuxer that wakes up finds it in place.
    std::lock_guard<std::mutex> decryptLock(decryptMutex_);
    decryptModuleProxy_ = module;
  }
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::SubType;
  msg.subType = PlayBinMsgSubType::SetDecryptConfigDone;
  ReportMessage(msg);
  // The flag is changed under the mutex that the waiter uses. Without it, a waiter that had just
  // tested the flag and was about to sleep could miss the notification and wait out the full time.
  std::lock_guard<std::mutex> drmLock(drmMutex_);
  MEDIA_LOGI("For Drmcond SetDecryptConfig will trig drmPreparedCond");
  isDrmPrepared_ = true;
  drmPreparedCond_.notify_all();
  return MSERR_OK;
}

gint PlayBinCtrlerBase::OnDrmInfoUpdatedSignalReceived(const GstElement* demux, gpointer drmInfoArray, guint count,
                                                       gpointer userData) {
  (void)demux;
  MEDIA_LOGI("OnDrmInfoUpdatedSignalReceived is called");
  if (userData == nullptr) {
    MEDIA_LOGE("userData is nullptr");
    return kDecryptBadArguments;
  }
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz == nullptr) {
    MEDIA_LOGE("thizStrong is nullptr");
    return kDecryptBadArguments;
  }
  if (drmInfoArray == nullptr) {
    MEDIA_LOGE("drminfoArray nullptr");
    return kDecryptBadArguments;
  }
  if (count == 0) {
    MEDIA_LOGE("drminfo count less equal to zero");
    return kDecryptBadArguments;
  }
  Format format;
  // count is a number of entries, so the byte length is count times kDrmInfoSize, and the array
  // behind drmInfoArray must hold at least that much.
  format.PutBuffer("drm_info_addr", static_cast<const uint8_t*>(drmInfoArray), count * kDrmInfoSize);
  format.PutIntValue("drm_info_count", static_cast<int32_t>(count));
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::SubType;
  msg.subType = PlayBinMsgSubType::DrmInfoUpdated;
  msg.extra = format;
  thiz->ReportMessage(msg);

  MEDIA_LOGI("Drmcond begin wait for drm prepared");
  // drmMutex_ is taken only after the report has gone out, because a receiver may answer by
  // calling SetDecryptConfig on the same thread, and that takes this mutex too. If the answer
  // comes before the wait starts, the condition is already true and the wait ends at once.
  std::unique_lock<std::mutex> lock(thiz->drmMutex_);
  // The demuxer's thread is held here so that encrypted data does not move on before the module
  // exists. The wait ends on a configuration, on stopWait_ or after ten seconds; the steady clock
  // keeps changes of the wall time out of it. A timeout is logged and still returns 0, so the
  // demuxer carries on. The strong pointer keeps the controller alive meanwhile, so stopping must
  // set stopWait_ to end the wait early.
  bool done = thiz->drmPreparedCond_.wait_until(lock, std::chrono::steady_clock::now() + kDrmWait,
                                                [&thiz] { return thiz->isDrmPrepared_ || thiz->stopWait_; });
  if (done) {
    MEDIA_LOGD("Drmcond finish waiting, isDrmPrepared: %{public}d, stopWait: %{public}d", thiz->isDrmPrepared_,
               thiz->stopWait_);
  } else {
    MEDIA_LOGE("Drmcond wait time out!");
  }
  return 0;
}

gint PlayBinCtrlerBase::OnMediaDecryptSignalReceived(const GstElement* elem, gint64 inputFd, gint64 outputFd,
                                                     guint length, gpointer keyId, guint keyIdLength, gpointer iv,
                                                     guint ivLength, guint subsampleCount, gpointer subsamples,
                                                     guint mode, guint secureFlag, guint cryptByteBlock,
                                                     guint skipByteBlock, gpointer userData) {
  (void)elem;
  MEDIA_LOGD("OnMediaDecryptSignalReceived is called");
  if (keyId == nullptr) {
    MEDIA_LOGE("keyId is nullptr");
    return kDecryptBadArguments;
  }
  if (iv == nullptr) {
    MEDIA_LOGE("iv is nullptr");
    return kDecryptBadArguments;
  }
  // The decoder's own request holds at most these: anything longer would be
  // read past what it handed over.
  if (keyIdLength > kMaxDrmIdLength || ivLength > kMaxDrmIdLength || subsampleCount > kMaxDrmSubsamples ||
      (subsampleCount > 0 && subsamples == nullptr)) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "lengths within the request", "1");
    return kDecryptBadArguments;
  }
  DrmStandard::CryptInfo info;
  // mode is cast without translation, so the element must use the numbering of CryptAlgorithmType.
  info.type = static_cast<DrmStandard::CryptAlgorithmType>(mode);
  info.keyId.assign(static_cast<const uint8_t*>(keyId), static_cast<const uint8_t*>(keyId) + keyIdLength);
  info.iv.assign(static_cast<const uint8_t*>(iv), static_cast<const uint8_t*>(iv) + ivLength);
  // The pattern repeats over the protected bytes: with 1 and 9, one block in every ten is
  // encrypted and the nine after it are left as they are.
  info.pattern.encryptBlocks = cryptByteBlock;
  info.pattern.skipBlocks = skipByteBlock;
  // The array is flat, with two numbers for each subsample, so subsampleCount counts pairs. With a
  // count of 2, the values 16, 1000, 8, 200 become {16, 1000} and {8, 200}. At the limit of 64 the
  // caller must supply 128 values.
  const auto* pairs = static_cast<const uint32_t*>(subsamples);
  for (guint i = 0; i < subsampleCount; i++) {
    info.subSample.push_back({pairs[2 * i], pairs[2 * i + 1]});
  }
  // Decryption does not change the size of the data, so source and destination carry the same
  // length. The file descriptors arrive as 64-bit signal arguments and are narrowed to the 32 bits
  // that the service takes.
  DrmStandard::DrmBuffer src;
  src.fd = static_cast<int32_t>(inputFd);
  src.bufferLength = length;
  src.filledLength = length;
  DrmStandard::DrmBuffer dst;
  dst.fd = static_cast<int32_t>(outputFd);
  dst.bufferLength = length;
  dst.filledLength = length;

  // The module is copied under the lock and used outside it, since decrypting can take a while and
  // SetDecryptConfig should not be blocked by it. If the module is replaced in the meantime, the
  // local reference keeps the old one alive until this call returns.
  auto thiz = Wrapper::TakeStrongThiz(userData);
  sptr<DrmStandard::IMediaDecryptModuleService> module;
  if (thiz != nullptr) {
    std::lock_guard<std::mutex> lock(thiz->decryptMutex_);
    module = thiz->decryptModuleProxy_;
  }
  if (module == nullptr) {
    MEDIA_LOGE("thizStrong or decryptModuleProxy_ is nullptr, media-decrypt signal handle Failed");
    return kDecryptNoModule;
  }
  // The element tells the outcomes apart by the result: 0 for success, 1 for bad arguments, 2 for
  // no module and 3 for a failed decryption.
  if (module->DecryptMediaData(secureFlag != 0, info, src, dst) != 0) {
    MEDIA_LOGE("decryptModuleProxy_ decrypt failed");
    return kDecryptFailed;
  }
  return 0;
}

void PlayBinCtrlerBase::OnCodecElementSetup(GstElement& elem) {
  MEDIA_LOGI("0x%{public}06lX is now the playerCtrlerBase for svp", MediaFakePointer(this));
  // The mode is read once, when the decoder is set up, so SetDecryptConfig has to run before that
  // for its choice to count here. A value other than 0 or 1 means that no choice has been made,
  // and the decoder's property is left as it is.
  int32_t mode = svpMode_;
  if (!HasProperty(&elem, "svp-mode")) {
    return;
  }
  if (mode == 1) {
    MEDIA_LOGI("set the drm svp mode TRUE");
    g_object_set(&elem, "svp-mode", 1, nullptr);
  } else if (mode == 0) {
    MEDIA_LOGI("set the drm svp mode FALSE");
    g_object_set(&elem, "svp-mode", 0, nullptr);
  } else {
    MEDIA_LOGI("svp is unknown, set codec svp CLEAR!");
  }
}

}  // namespace Media
}  // namespace MIVO
