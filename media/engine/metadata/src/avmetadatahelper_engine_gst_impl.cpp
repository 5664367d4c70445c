/*
 * Reads metadata, cover art and single video frames from a media source by running a play-bin up
 * to its prepared state. SetSource builds the play-bin, its sinks and the collector, starts a
 * prepare and asks for the mime type, while callbacks feed new elements to the collector and the
 * frame extractor. Later queries use a cached copy of the collected table, and a frame fetch
 * completes the prepare before it extracts. operationMutex_ serialises the public operations;
 * mutex_ guards what they share with the callbacks, so a thread waiting for a callback must not
 * hold it.
 */
#include "avmetadatahelper_engine_gst_impl.h"

#include <chrono>
#include <map>
#include <set>

#include "media_dfx.h"
#include "media_errors.h"
#include "media_log.h"
#include "uri_helper.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AVMetaEngineGstImpl");
constexpr int32_t kUsageMetaOnly = 0;
constexpr int32_t kUsagePixelMap = 1;
constexpr uint8_t kRenderMode = 3;
constexpr int32_t kMinDstSize = 32;
constexpr int32_t kMaxDstWidth = 7680;
constexpr int32_t kMaxDstHeight = 4320;
constexpr int32_t kMaxQueryOption = 3;
constexpr const char* kModule = "AVMetadata";
}  // namespace

namespace MIVO {
namespace Media {

namespace {
bool HasProperty(GstElement& elem, const char* name)
{
  return g_object_class_find_property(G_OBJECT_GET_CLASS(&elem), name) != nullptr;
}

// Keeps bits 3 to 23 of the address, enough to tell instances apart in a log without printing the
// full pointer. 0x7F1234567D becomes 0x345678, which fits the six digits of the log format.
unsigned long MaskedAddress(const void* object)
{
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object) & 0xFFFFF8u);
}
}  // namespace

// Either dimension may be -1, which skips its range test. Other widths run from 32 to 7680 and
// heights from 32 to 4320, ends included: 31 and 0 fail, 32 passes. Values are not clamped, so a
// bad one ends the fetch before the play-bin is touched.
bool CheckFrameFetchParam(int32_t option, const OutputConfiguration& param)
{
  static const std::set<int32_t> supportedFormats = {PixelFormat::RGB_565, PixelFormat::RGBA_8888,
                                                     PixelFormat::RGB_888};
  // The casts fold both bounds into one test: -1 turns into 4294967295 and fails just as 4 does,
  // which leaves 0 to 3.
  if (static_cast<uint32_t>(option) > static_cast<uint32_t>(kMaxQueryOption)) {
    MEDIA_LOGE("Invalid query option: %{public}d", option);
    return false;
  }
  if (supportedFormats.count(param.colorFormat) == 0) {
    MEDIA_LOGE("Unsupported pixelformat: %{public}d", param.colorFormat);
    return false;
  }
  if (param.dstWidth != -1 && (param.dstWidth < kMinDstSize || param.dstWidth > kMaxDstWidth)) {
    MEDIA_LOGE("Invalid dstWidth: %{public}d", param.dstWidth);
    return false;
  }
  if (param.dstHeight != -1 && (param.dstHeight < kMinDstSize || param.dstHeight > kMaxDstHeight)) {
    MEDIA_LOGE("Invalid dstHeight: %{public}d", param.dstHeight);
    return false;
  }
  return true;
}

std::string AVMetadataHelperEngineGstImpl::GetStatusDescription(int32_t status)
{
  static const std::map<int32_t, std::string> descriptions = {
      {PLAYBIN_STATE_IDLE, "idle"},
      {PLAYBIN_STATE_INITIALIZED, "initialized"},
      {PLAYBIN_STATE_PREPARING, "preparing"},
      {PLAYBIN_STATE_PREPARED, "prepared"},
      {PLAYBIN_STATE_PLAYING, "playing"},
      {PLAYBIN_STATE_PAUSED, "paused"},
      {PLAYBIN_STATE_STOPPED, "stopped"},
      {PLAYBIN_STATE_PLAYBACK_COMPLETE, "playbackcomplete"},
  };
  auto it = descriptions.find(status);
  return it == descriptions.end() ? "PLAYER_STATUS_ILLEGAL" : it->second;
}

AVMetadataHelperEngineGstImpl::AVMetadataHelperEngineGstImpl()
{
  MEDIA_LOGD("enter ctor, instance: 0x%{public}06lX", MaskedAddress(this));
}

AVMetadataHelperEngineGstImpl::~AVMetadataHelperEngineGstImpl()
{
  MEDIA_LOGD("enter dtor, instance: 0x%{public}06lX", MaskedAddress(this));
  std::lock_guard<std::mutex> operationLock(operationMutex_);
  // The play-bin has to be stopped first: its callbacks hold a raw pointer to this object, and
  // until then it may still draw on the app source released below.
  Reset();
  appsrcWrap_ = nullptr;
}

int32_t AVMetadataHelperEngineGstImpl::SetSource(const std::string& uri, int32_t usage)
{
  std::lock_guard<std::mutex> operationLock(operationMutex_);
  if (static_cast<uint32_t>(usage) > static_cast<uint32_t>(kUsagePixelMap)) {
    MEDIA_LOGE("Invalid avmetadatahelper usage: %{public}d", usage);
    return MSERR_INVALID_VAL;
  }
  UriHelper helper(uri);
  if (helper.UriType() != UriHelper::URI_TYPE_FILE && helper.UriType() != UriHelper::URI_TYPE_FD) {
    MEDIA_LOGE("Unsupported uri type : %{public}s", uri.c_str());
    return MSERR_UNSUPPORTED;
  }
  MEDIA_LOGI("uri: %{public}s, usage: %{public}d", uri.c_str(), usage);
  int32_t ret = SetSourceInternel(uri, usage);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("Failed to call SetSourceInternel");
    return ret;
  }
  MEDIA_LOGI("set source success");
  return MSERR_OK;
}

int32_t AVMetadataHelperEngineGstImpl::SetSource(const std::shared_ptr<IMediaDataSource>& dataSrc)
{
  std::lock_guard<std::mutex> operationLock(operationMutex_);
  if (dataSrc == nullptr) {
    MEDIA_LOGE("input dataSrc is empty!");
    return MSERR_INVALID_VAL;
  }
  appsrcWrap_ = GstAppsrcEngine::Create(dataSrc);
  if (appsrcWrap_ == nullptr) {
    MEDIA_LOGE("new appsrcwrap failed!");
    return MSERR_NO_MEMORY;
  }
  // A data source is opened for metadata only, so the usage_ check in FetchFrameAtTime turns frame
  // requests on it away.
  int32_t ret = SetSourceInternel("", kUsageMetaOnly);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("Failed to call SetSourceInternel");
  } else {
    MEDIA_LOGI("set data source success");
  }
  return ret;
}

std::string AVMetadataHelperEngineGstImpl::ResolveMetadata(int32_t key)
{
  std::lock_guard<std::mutex> operationLock(operationMutex_);
  MEDIA_LOGD("enter");
  if (ExtractMetadata() != MSERR_OK) {
    MEDIA_LOGE("Failed to call ExtractMetadata");
    return "";
  }
  auto it = allMeta_.find(key);
  // A tag the stream lacks may be missing from the table or be there with an empty value. Both
  // give an empty string, the same answer as a failed extraction.
  if (it == allMeta_.end() || it->second.empty()) {
    MEDIA_LOGE("The specified metadata %{public}d cannot be obtained from the specified stream.", key);
    return "";
  }
  MEDIA_LOGD("exit");
  return it->second;
}

std::unordered_map<int32_t, std::string> AVMetadataHelperEngineGstImpl::ResolveMetadata()
{
  std::lock_guard<std::mutex> operationLock(operationMutex_);
  MEDIA_LOGD("enter");
  if (ExtractMetadata() != MSERR_OK) {
    MEDIA_LOGE("Failed to call ExtractMetadata");
    return {};
  }
  MEDIA_LOGD("exit");
  return allMeta_;
}

std::shared_ptr<AVSharedMemory> AVMetadataHelperEngineGstImpl::FetchArtPicture()
{
  std::lock_guard<std::mutex> operationLock(operationMutex_);
  MEDIA_LOGD("enter FetchArtPicture");
  if (ExtractMetadata() != MSERR_OK) {
    MEDIA_LOGE("Failed to call ExtractMetadata");
    return nullptr;
  }
  // ExtractMetadata fails on a null collector, so the pointer can be used here. The picture is not
  // part of the cached table; each call asks the collector for it again.
  auto picture = metaCollector_->FetchArtPicture();
  if (picture == nullptr) {
    MEDIA_LOGE("FetchArtPicture result is nullptr.");
  }
  MEDIA_LOGD("exit FetchArtPicture");
  return picture;
}

std::shared_ptr<AVSharedMemory> AVMetadataHelperEngineGstImpl::FetchFrameAtTime(int64_t timeUs, int32_t option,
                                                                                const OutputConfiguration& param)
{
  std::lock_guard<std::mutex> operationLock(operationMutex_);
  MEDIA_LOGD("enter FetchFrameAtTime");
  // Only a source set with kUsagePixelMap gets a frameExtractor_ and an appsink. With the other
  // usage the video sink would be a fakesink, which hands out no pictures.
  if (usage_ != kUsagePixelMap) {
    MEDIA_LOGE("current instance is unavailable for fetch frame, check usage !");
    return nullptr;
  }
  std::vector<std::shared_ptr<AVSharedMemory>> frames;
  if (FetchFrameInternel(timeUs, option, param, frames) != MSERR_OK || frames.empty()) {
    MEDIA_LOGE("fetch frame failed");
    return nullptr;
  }
  MEDIA_LOGD("exit FetchFrameAtTime");
  return frames.front();
}

int32_t AVMetadataHelperEngineGstImpl::SetSourceInternel(const std::string& uri, int32_t usage)
{
  // Tears down an earlier source, so that a second SetSource starts from the idle state with no
  // old callbacks left.
  Reset();
  // The steps below that give up return through here. Without the second Reset a half-built
  // play-bin would stay behind, still calling into this object. The error code passes through
  // unchanged.
  auto fail = [this](int32_t code) {
    Reset();
    return code;
  };
  sinkProvider_ = std::make_shared<AVMetaSinkProvider>(usage);
  IPlayBinCtrler::PlayBinCreateParam createParam;
  createParam.renderMode = kRenderMode;
  createParam.notifier = [this](const PlayBinMessage& msg) { OnNotifyMessage(msg); };
  createParam.sinkProvider = sinkProvider_;
  playBinCtrler_ = IPlayBinCtrler::Create(IPlayBinCtrler::PlayBinKind::PLAYBIN2, createParam);
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("Failed to call IPlayBinCtrler::Create");
    return fail(MSERR_UNKNOWN);
  }
  int32_t ret = appsrcWrap_ != nullptr ? playBinCtrler_->SetSource(appsrcWrap_) : playBinCtrler_->SetSource(uri);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("Failed to call playBinCtrler_->SetSource");
    return fail(ret);
  }
  {
    // The callbacks test this pointer under mutex_, so it is published under the same lock. It
    // must be in place before the prepare starts creating elements, because OnNotifyElemSetup
    // passes over the collector while it is null.
    std::lock_guard<std::mutex> lock(mutex_);
    metaCollector_ = std::make_shared<AVMetaMetaCollector>();
  }
  playBinCtrler_->SetElemSetupListener([this](GstElement& elem) { OnNotifyElemSetup(elem); });
  playBinCtrler_->SetElemUnSetupListener([this](GstElement& elem) { OnNotifyElemUnSetup(elem); });
  playBinCtrler_->SetAutoPlugSortListener(
      [this](GValueArray* factories) { return factories == nullptr ? nullptr : OnNotifyAutoPlugSort(*factories); });
  if (usage == kUsagePixelMap) {
    // With this usage the provider makes an appsink. It keeps the element and returns the same one
    // on later requests, so the extractor and whoever else asks the provider work on one sink.
    GstElement* videoSink = sinkProvider_->CreateVideoSink();
    if (videoSink == nullptr) {
      MEDIA_LOGE("get video sink failed");
      return fail(MSERR_UNKNOWN);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    frameExtractor_ = std::make_unique<AVMetaFrameExtractor>();
    if (frameExtractor_->Init(playBinCtrler_, *videoSink) != MSERR_OK) {
      MEDIA_LOGE("frameExtractor init failed");
    }
  }
  metaCollector_->Start();
  usage_ = usage;
  // With true the call returns once the prepare is under way and leaves the collector running.
  // With false it would stop the collector before the mime type below has been asked for.
  ret = PrepareInternel(true);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("Failed to call PrepareInternel");
    return fail(ret);
  }
  // Without a mime type the source counts as unreadable. The Reset in fail also drops the
  // collector, so queries after this failure end in ExtractMetadata with an invalid operation.
  if (metaCollector_->GetMetadata(AV_KEY_MIME_TYPE).empty()) {
    MEDIA_LOGE("can not recognize the media source's mimetype, set source failed");
    return fail(MSERR_INVALID_OPERATION);
  }
  return MSERR_OK;
}

int32_t AVMetadataHelperEngineGstImpl::PrepareInternel(bool async)
{
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("set source firstly");
    return MSERR_INVALID_OPERATION;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (status_ == PLAYBIN_STATE_PREPARED || status_ == PLAYBIN_STATE_PLAYING || status_ == PLAYBIN_STATE_PAUSED) {
      return MSERR_OK;
    }
    // Cleared before PrepareAsync, because the AsyncDone message may come in before that call
    // returns. Clearing it afterwards could wipe out the signal and leave the wait below to run to
    // its time limit.
    asyncDone_ = false;
  }
  int32_t ret = playBinCtrler_->PrepareAsync();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("prepare failed");
    return ret;
  }
  if (async) {
    return MSERR_OK;
  }
  // Collection ends before the wait for the prepare. Stop(true) also gives a decodebin back the
  // queue limits the collector had cut; Stop(false) leaves them cut.
  metaCollector_->Stop(true);
  std::unique_lock<std::mutex> lock(mutex_);
  (void)cond_.wait_for(lock, std::chrono::milliseconds(kPrepareWaitMs), [this]() {
    // Two messages have to arrive, in either order: the change to the prepared state and
    // AsyncDone. An error ends the wait early, since OnNotifyMessage sets errHappened_ and
    // notifies the same condition.
    return (status_ == PLAYBIN_STATE_PREPARED && asyncDone_) || errHappened_;
  });
  if (errHappened_) {
    MEDIA_LOGE("prepare failed");
    return MSERR_UNKNOWN;
  }
  return MSERR_OK;
}

int32_t AVMetadataHelperEngineGstImpl::ExtractMetadata()
{
  if (metaCollector_ == nullptr) {
    MEDIA_LOGE("metaCollector is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  // The first success fixes the table until Reset clears this flag. Later queries are answered
  // from allMeta_ without going back to the collector.
  if (metaExtracted_) {
    return MSERR_OK;
  }
  // GetMetadata can block for seconds while tracks are still being discovered. It must run without
  // mutex_, because OnNotifyElemSetup needs that lock to hand the collector the elements it is
  // waiting for.
  allMeta_ = metaCollector_->GetMetadata().tbl_;
  metaExtracted_ = true;
  return MSERR_OK;
}

int32_t AVMetadataHelperEngineGstImpl::FetchFrameInternel(int64_t timeUs, int32_t option,
                                                          const OutputConfiguration& param,
                                                          std::vector<std::shared_ptr<AVSharedMemory>>& outFrames)
{
  if (!CheckFrameFetchParam(option, param)) {
    MEDIA_LOGE("fetch frame's param invalid");
    return MSERR_INVALID_OPERATION;
  }
  if (frameExtractor_ == nullptr) {
    MEDIA_LOGE("frameExtractor is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  int32_t ret = ExtractMetadata();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("Failed to call ExtractMetadata");
    return ret;
  }
  auto hasVideo = allMeta_.find(AV_KEY_HAS_VIDEO);
  if (hasVideo == allMeta_.end() || hasVideo->second != "yes") {
    MEDIA_LOGE("There is no video track in the current media source !");
    return MSERR_INVALID_OPERATION;
  }
  // A collection that ran out of time still returns a table, so having one does not prove that it
  // finished. The collector is asked directly, and before PrepareInternel stops it.
  if (!metaCollector_->IsCollecteCompleted()) {
    MEDIA_LOGE("extract meta failed, exit");
    return MSERR_UNKNOWN;
  }
  ret = PrepareInternel(false);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("Failed to call PrepareInternel");
    return ret;
  }
  AllowFrameDecoding();
  auto frame = frameExtractor_->ExtractFrame(timeUs, option, param);
  if (frame == nullptr) {
    MEDIA_LOGE("fetch frame failed");
    return MSERR_UNKNOWN;
  }
  outFrames.push_back(frame);
  return MSERR_OK;
}

void AVMetadataHelperEngineGstImpl::Reset()
{
  (void)ExtractMetadata();
  std::unique_lock<std::mutex> lock(mutex_);
  if (metaCollector_ != nullptr) {
    metaCollector_->Stop(false);
    // The old table stays in allMeta_; clearing the flag makes the next ExtractMetadata replace it
    // with the new collector's.
    metaExtracted_ = false;
  }
  if (frameExtractor_ != nullptr) {
    frameExtractor_->Reset();
  }
  if (playBinCtrler_ != nullptr) {
    // Setup and sorting are cut off before the stop, but the unset listener stays until after it.
    // Elements taken down by the stop are thus still removed from the collector, which lives on
    // until the stop is over.
    playBinCtrler_->SetElemSetupListener(nullptr);
    playBinCtrler_->SetAutoPlugSortListener(nullptr);
    // The move leaves the member null before mutex_ is opened, so a callback that runs during the
    // stop finds no controller there, and the local pointer keeps the object alive until reset.
    auto ctrler = std::move(playBinCtrler_);
    // The message and unset handlers take our lock while the stop runs.
    lock.unlock();
    (void)ctrler->Stop(false);
    ctrler->SetElemUnSetupListener(nullptr);
    ctrler->SetNotifier(nullptr);
    ctrler.reset();
    lock.lock();
  }
  ReleaseVideoDecoders();
  sinkProvider_ = nullptr;
  metaCollector_ = nullptr;
  frameExtractor_ = nullptr;
  // These fields are set after the stop, because state messages sent during it still write
  // status_. Setting them earlier could leave the stopped state there instead of idle.
  errHappened_ = false;
  status_ = PLAYBIN_STATE_IDLE;
  asyncDone_ = false;
}

void AVMetadataHelperEngineGstImpl::OnNotifyMessage(const PlayBinMessage& msg)
{
  // Held through the whole switch and not recursive, so nothing called from here may lock mutex_
  // again.
  std::lock_guard<std::mutex> lock(mutex_);
  switch (msg.type) {
    case PlayBinMsgType::Error: {
      // Stays set until Reset, so a later wait in PrepareInternel ends at once with a failure.
      // Stopping the collector also releases a thread that is waiting for metadata.
      errHappened_ = true;
      if (metaCollector_ != nullptr) {
        metaCollector_->Stop(false);
      }
      if (frameExtractor_ != nullptr) {
        frameExtractor_->Reset();
      }
      cond_.notify_all();
      std::string text = "error happened, cancel inprocessing job";
      MEDIA_LOGE("%{public}s", text.c_str());
      FaultEventWrite(text, kModule);
      break;
    }
    case PlayBinMsgType::SeekDone:
      if (frameExtractor_ != nullptr) {
        frameExtractor_->NotifyPlayBinMsg(msg);
      }
      break;
    case PlayBinMsgType::StateChange:
      status_ = msg.code;
      BehaviorEventWrite(GetStatusDescription(status_), kModule);
      cond_.notify_all();
      if (status_ == PLAYBIN_STATE_PREPARED) {
        MEDIA_LOGI("prepare finished");
      } else if (status_ == PLAYBIN_STATE_STOPPED) {
        MEDIA_LOGI("stop finished");
      }
      break;
    case PlayBinMsgType::AsyncDone:
      asyncDone_ = true;
      cond_.notify_all();
      MEDIA_LOGI("async done");
      break;
    default:
      break;
  }
}

void AVMetadataHelperEngineGstImpl::OnNotifyElemSetup(GstElement& elem)
{
  GstElementFactory* factory = gst_element_get_factory(&elem);
  const gchar* klassText =
      factory != nullptr ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
  std::string klass = klassText != nullptr ? klassText : "";
  // A substring match, so longer classes such as Codec/Decoder/Video/Hardware pass too. An element
  // without a factory has an empty class: it skips this block but still reaches the collector
  // below.
  if (klass.find("Codec/Decoder/Video") != std::string::npos) {
    // Each property exists only on some decoder bases; setting a missing one
    // would warn.
    if (HasProperty(elem, "only-one-frame-required")) {
      MEDIA_LOGI("Only need one frame!");
      g_object_set(&elem, "only-one-frame-required", TRUE, nullptr);
      std::lock_guard<std::mutex> lock(mutex_);
      // The extra reference keeps the decoder alive until ReleaseVideoDecoders, even if the
      // play-bin drops it sooner. The lock ends with this block, as it must: mutex_ is taken again
      // further down.
      singleFrameDecoders_.push_back(GST_ELEMENT_CAST(gst_object_ref(&elem)));
    }
    if (HasProperty(elem, "metadata-mode")) {
      MEDIA_LOGI("Set avmeta mode!");
      g_object_set(&elem, "metadata-mode", TRUE, nullptr);
    }
    if (klass.find("Codec/Decoder/Video/Hardware") != std::string::npos && HasProperty(elem, "player-scene")) {
      g_object_set(&elem, "player-scene", TRUE, nullptr);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (frameExtractor_ != nullptr) {
      frameExtractor_->WatchVideoDecoder(elem);
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (metaCollector_ != nullptr) {
    metaCollector_->AddMetaSource(elem);
  }
}

void AVMetadataHelperEngineGstImpl::OnNotifyElemUnSetup(GstElement& elem)
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (metaCollector_ != nullptr) {
    metaCollector_->RemoveMetaSource(elem);
  }
}

// A decoder that pushed its one frame while the play-bin prepared drops
// every later one, the frame after the seek included: the limit is lifted
// once a frame is wanted.
void AVMetadataHelperEngineGstImpl::AllowFrameDecoding()
{
  // OnNotifyElemSetup may append a decoder at the same moment, so the list is walked under the
  // lock.
  std::lock_guard<std::mutex> lock(mutex_);
  for (GstElement* decoder : singleFrameDecoders_) {
    g_object_set(decoder, "only-one-frame-required", FALSE, nullptr);
  }
}

// REQUIRES: mutex_ held.
void AVMetadataHelperEngineGstImpl::ReleaseVideoDecoders()
{
  for (GstElement* decoder : singleFrameDecoders_) {
    gst_object_unref(decoder);
  }
  // Emptied so that a further Reset, such as the destructor's after an earlier one, does not drop
  // the same references twice.
  singleFrameDecoders_.clear();
}

// Returns a new array with the same factories in the same order, so the ranking stays as it came
// in. The input array is not changed.
GValueArray* AVMetadataHelperEngineGstImpl::OnNotifyAutoPlugSort(GValueArray& factories)
{
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GValueArray* result = g_value_array_new(factories.n_values);
  for (guint i = 0; i < factories.n_values; i++) {
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_OBJECT);
    // Setting the object takes one reference, appending copies the value and takes a second, and
    // the unset drops the first. The result ends up owning one reference for each factory.
    g_value_set_object(&value, g_value_get_object(g_value_array_get_nth(&factories, i)));
    (void)g_value_array_append(result, &value);
    g_value_unset(&value);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  return result;
}

}  // namespace Media
}  // namespace MIVO
