/*
 * Drives a playbin controller on behalf of a player service and turns the controller's messages
 * into observer reports. Source, surface and audio settings are kept in fields first; PrepareAsync
 * builds the controller from them, and most later commands forward to it under mutex_. Messages
 * come back through OnNotifyMessage, which picks a handler by type and sub type, and the handlers
 * call OnInfo on a weakly held observer. Element hooks work under sinkProviderMutex_ instead of
 * the engine lock. When the codec control reports a caps-fix error, a queued task releases the
 * controller and prepares a new one with hardware video decoders filtered out.
 */
#include "player_engine_gst_impl.h"

#include <unistd.h>

#include <cmath>

#include "audio_info.h"
#include "directory_ex.h"
#include "media_errors.h"
#include "media_log.h"
#include "parcel.h"
#include "player_keys.h"
#include "surface.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("PlayerEngineGstImpl");
// The check uses a strict comparison, so a url of 4096 characters passes and one of 4097 is
// refused.
constexpr size_t kMaxUrlLength = 4096;
// Upper bound on the cached duration reported to the observer. It also keeps the value well inside
// int32_t, which HandleBufferingTime casts it to.
constexpr uint64_t kMaxCachedDurationMs = 15000;
constexpr int64_t kNsPerMs = 1000000;
// Seek positions arrive in milliseconds and the controller's Seek is given microseconds. Widen to
// int64_t before multiplying: 3000000 ms times 1000 no longer fits in int32_t.
constexpr int32_t kMsToUs = 1000;
// Largest difference at which a reported rate still counts as a table entry, since rates are
// doubles and may not compare equal.
constexpr float kRateEpsilon = 0.0001f;
// Searched for as a substring of a factory's klass, so a klass with further parts after it matches
// too.
constexpr const char* kHardwareDecoderKlass = "Codec/Decoder/Video/Hardware";

// Info types of the observer's OnInfo.
enum PlayerOnInfoType : int32_t {
  INFO_TYPE_SEEKDONE = 1,
  INFO_TYPE_SPEEDDONE = 2,
  INFO_TYPE_STATE_CHANGE = 5,
  INFO_TYPE_POSITION_UPDATE = 6,
  INFO_TYPE_MESSAGE = 7,
  INFO_TYPE_RESOLUTION_CHANGE = 9,
  INFO_TYPE_BUFFERING_UPDATE = 10,
  INFO_TYPE_BITRATE_COLLECT = 11,
  INFO_TYPE_INTERRUPT_EVENT = 12,
  INFO_TYPE_DURATION_UPDATE = 15,
  INFO_TYPE_IS_LIVE_STREAM = 16,
  INFO_TYPE_TRACKCHANGE = 17,
  INFO_TYPE_DEFAULTTRACK = 18,
  INFO_TYPE_TRACK_DONE = 19,
  INFO_TYPE_ERROR_MSG = 20,
  INFO_TYPE_TRACK_NUM_UPDATE = 21,
  INFO_TYPE_TRACK_INFO_UPDATE = 22,
  INFO_TYPE_SUBTITLE_UPDATE = 23,
  INFO_TYPE_ADD_SUBTITLE_DONE = 24,
  INFO_TYPE_DRM_INFO_UPDATED = 25,
  INFO_TYPE_SET_DECRYPT_CONFIG_DONE = 26,
  INFO_TYPE_AUDIO_FIRST_FRAME = 27,
  INFO_TYPE_AUDIO_DEVICE_CHANGE = 28,
};
// Travels as the extra value of INFO_TYPE_MESSAGE.
constexpr int32_t PLAYER_INFO_VIDEO_RENDERING_START = 1;

// One row ties a mode to its rate. SetPlaybackSpeed reads the table from mode to rate and
// ChangeSpeedToMode from rate to mode, so a new speed needs just one new row to work in both
// directions.
struct SpeedRate {
  PlaybackRateMode mode;
  double rate;
};
constexpr SpeedRate kSpeedRates[] = {
    {SPEED_FORWARD_0_75_X, 0.75}, {SPEED_FORWARD_1_00_X, 1.0}, {SPEED_FORWARD_1_25_X, 1.25},
    {SPEED_FORWARD_1_75_X, 1.75}, {SPEED_FORWARD_2_00_X, 2.0},
};

// Urls reach the log without user information and query, where tokens and
// passwords travel.
std::string LoggableUrl(const std::string& url)
{
  std::string out = url.substr(0, url.find_first_of("?#"));
  size_t scheme = out.find("://");
  if (scheme == std::string::npos) {
    return out;
  }
  size_t authority = scheme + 3;
  size_t pathStart = out.find('/', authority);
  // The search runs backwards from the first slash of the path, so an '@' in a file name is not
  // mistaken for the end of the user information. Without a path the whole rest is searched.
  size_t at = out.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
  if (at != std::string::npos && at >= authority) {
    out.erase(authority, at + 1 - authority);
  }
  return out;
}

// The payload as the sender typed it, or null with a log line.
template <typename T>
const T* Payload(const PlayBinMessage& msg)
{
  // The pointer form of any_cast gives null on a mismatch instead of throwing. The match is exact,
  // so an int32_t payload is not found as uint32_t. The result points into msg.extra and is valid
  // no longer than the message.
  const T* value = std::any_cast<T>(&msg.extra);
  if (value == nullptr) {
    MEDIA_LOGE("message type %{public}d sub type %{public}d: payload of an unexpected type, dropped", msg.type,
               msg.subType);
  }
  return value;
}

// The order of the writes is the record's layout, and a reader has to follow it field by field.
// Each list is preceded by its element count: two sampling rates go out as 2, rate, rate. The
// first failed write ends the function with false and leaves the earlier fields in the parcel.
bool WriteDeviceInfo(Parcel& parcel, const AudioStandard::DeviceInfo& info)
{
  const AudioStandard::DeviceStreamInfo& stream = info.audioStreamInfo;
  if (!(parcel.WriteInt32(info.deviceType) && parcel.WriteInt32(info.deviceRole) &&
        parcel.WriteInt32(info.deviceId) && parcel.WriteInt32(info.channelMasks) &&
        parcel.WriteInt32(info.channelIndexMasks) && parcel.WriteString(info.deviceName) &&
        parcel.WriteString(info.macAddress) && parcel.WriteInt32(stream.encoding) &&
        parcel.WriteInt32(stream.format) && parcel.WriteUint64(stream.samplingRate.size()))) {
    return false;
  }
  for (int32_t rate : stream.samplingRate) {
    if (!parcel.WriteInt32(rate)) {
      return false;
    }
  }
  if (!parcel.WriteUint64(stream.channels.size())) {
    return false;
  }
  for (int32_t channel : stream.channels) {
    if (!parcel.WriteInt32(channel)) {
      return false;
    }
  }
  return parcel.WriteString(info.networkId) && parcel.WriteString(info.displayName) &&
         parcel.WriteInt32(info.interruptGroupId) && parcel.WriteInt32(info.volumeGroupId) &&
         parcel.WriteBool(info.isLowLatencyDevice);
}
}  // namespace

// The owner is recorded once the mutex is held, which lets SetVideoScaleType and
// SetAudioRendererInfo ask whether the calling thread already has the lock.
void PlayerEngineGstImpl::OwnedMutex::lock()
{
  mutex_.lock();
  owner_.store(std::this_thread::get_id());
}

void PlayerEngineGstImpl::OwnedMutex::unlock()
{
  // Cleared while the mutex is still held. After the unlock another thread could already have
  // stored its id, and this store would wipe it.
  owner_.store(std::thread::id());
  mutex_.unlock();
}

PlayerEngineGstImpl::PlayerEngineGstImpl(int32_t uid, int32_t pid, uint32_t tokenId)
    : appuid_(uid), apppid_(pid), apptokenid_(tokenId)
{
  MEDIA_LOGD("0x%{public}06lX Instances create", InstanceId());
  // Fixed content: filled here too, so that a message handed in before a
  // controller exists meets the same table.
  InitSubMsgHandlers();
}

// The reset queue is stopped before the engine lock is taken, for the reason given at
// StopResetTaskQueue. The controller is then dropped while the members its callbacks use still
// exist.
PlayerEngineGstImpl::~PlayerEngineGstImpl()
{
  StopResetTaskQueue();
  {
    std::lock_guard<OwnedMutex> lock(mutex_);
    PlayBinCtrlerDeInit();
  }
  MEDIA_LOGD("0x%{public}06lX Instances destroy", InstanceId());
}

unsigned long PlayerEngineGstImpl::InstanceId() const
{
  // Keeps address bits 4 to 23, which fits the six hex digits of the log format: an object at
  // 0x7f12345678 logs as 345670. Two engines can share an id, so it serves for reading logs and
  // not as a key.
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this) & 0xFFFFF0u);
}

bool PlayerEngineGstImpl::IsFileUrl(const std::string& url)
{
  return url.find("://") == std::string::npos || url.find("file://") == 0;
}

int32_t PlayerEngineGstImpl::GetRealPath(const std::string& url, std::string& realUrlPath)
{
  std::string fileUrl = url;
  if (url.find("file://") == 0 && url.size() > std::string("file://").size()) {
    fileUrl = url.substr(std::string("file://").size());
  }
  if (!PathToRealPath(fileUrl, realUrlPath)) {
    MEDIA_LOGE("invalid url. The Url (%{public}s) path may be invalid.", LoggableUrl(url).c_str());
    return MSERR_URL_PATH_INVALID;
  }
  if (access(realUrlPath.c_str(), R_OK) != 0) {
    return MSERR_FILE_NOT_READABLE;
  }
  return MSERR_OK;
}

// Only stores the url; PlayBinCtrlerPrepare hands it to a controller when one is built. An
// existing controller is not told. Local files are stored in resolved form with the scheme put
// back, so the controller gets a url in either case. On an error url_ keeps its former value.
int32_t PlayerEngineGstImpl::SetSource(const std::string& url)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (url.empty()) {
    MEDIA_LOGE("input url is empty!");
    return MSERR_INVALID_VAL;
  }
  if (url.length() > kMaxUrlLength) {
    MEDIA_LOGE("input url length is invalid!");
    return MSERR_INVALID_VAL;
  }
  if (IsFileUrl(url)) {
    std::string realUriPath;
    int32_t ret = GetRealPath(url, realUriPath);
    if (ret != MSERR_OK) {
      return ret;
    }
    url_ = "file://" + realUriPath;
  } else {
    url_ = url;
  }
  MEDIA_LOGD("set player source: %{public}s", LoggableUrl(url_).c_str());
  return MSERR_OK;
}

// Wraps the data source for the next controller. When both a data source and a url are present,
// PlayBinCtrlerPrepare takes the data source.
int32_t PlayerEngineGstImpl::SetSource(const std::shared_ptr<IMediaDataSource>& dataSrc)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (dataSrc == nullptr) {
    MEDIA_LOGE("input dataSrc is empty!");
    return MSERR_INVALID_VAL;
  }
  appsrcWrap_ = GstAppsrcEngine::Create(dataSrc);
  if (appsrcWrap_ == nullptr) {
    MEDIA_LOGE("new appsrcwrap failed!");
    return MSERR_NO_MEMORY;
  }
  return MSERR_OK;
}

int32_t PlayerEngineGstImpl::SetObs(const std::weak_ptr<IPlayerEngineObs>& obs)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  // Held weakly: the engine does not keep its observer alive, and reports are dropped once the
  // observer has gone.
  obs_ = obs;
  return MSERR_OK;
}

// Needs a controller, so PrepareAsync must have succeeded in building one first. Local paths go
// through the same resolution as the main source.
int32_t PlayerEngineGstImpl::AddSubSource(const std::string& url)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_VAL;
  }
  std::string subUrl = url;
  if (IsFileUrl(url)) {
    std::string realUriPath;
    int32_t ret = GetRealPath(url, realUriPath);
    if (ret != MSERR_OK) {
      return ret;
    }
    subUrl = "file://" + realUriPath;
  }
  MEDIA_LOGD("add subtitle source: %{public}s", LoggableUrl(subUrl).c_str());
  return playBinCtrler_->AddSubSource(subUrl);
}

int32_t PlayerEngineGstImpl::SetVideoSurface(sptr<Surface> surface)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (surface == nullptr) {
    MEDIA_LOGE("surface is nullptr");
    return MSERR_INVALID_VAL;
  }
  producerSurface_ = surface;
  // Reaches a data source that is already set, so the data source has to be given before the
  // surface for this call to happen.
  if (appsrcWrap_ != nullptr) {
    appsrcWrap_->SetVideoMode();
  }
  return MSERR_OK;
}

int32_t PlayerEngineGstImpl::SetDecryptConfig(const sptr<DrmStandard::IMediaKeySessionService>& keySessionProxy,
                                              bool svp)
{
  MEDIA_LOGD("SetDecryptConfig ok in");
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (keySessionProxy == nullptr) {
    MEDIA_LOGE("keySessionProxy is nullptr");
    return MSERR_INVALID_VAL;
  }
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_VAL;
  }
  // Any non-zero result becomes MSERR_INVALID_VAL; the controller's own code is not passed on.
  if (playBinCtrler_->SetDecryptConfig(keySessionProxy, svp) != 0) {
    MEDIA_LOGE("SetDecryptConfig failed");
    return MSERR_INVALID_VAL;
  }
  MEDIA_LOGD("SetDecryptConfig ok out");
  return MSERR_OK;
}

// Maps each sub type to the member function HandleSubTypeMessage calls for it. A sub type without
// an entry is logged and dropped there. Audio and subtitle track changes share one handler, so the
// Format in the payload has to tell them apart.
void PlayerEngineGstImpl::InitSubMsgHandlers()
{
  subMsgHandler_ = {
      {PlayBinMsgSubType::BufferingStart, &PlayerEngineGstImpl::HandleBufferingStart},
      {PlayBinMsgSubType::BufferingEnd, &PlayerEngineGstImpl::HandleBufferingEnd},
      {PlayBinMsgSubType::VideoSizeChanged, &PlayerEngineGstImpl::HandleVideoSizeChanged},
      {PlayBinMsgSubType::BufferingPercent, &PlayerEngineGstImpl::HandleBufferingPercent},
      {PlayBinMsgSubType::BufferingTime, &PlayerEngineGstImpl::HandleBufferingTime},
      {PlayBinMsgSubType::BufferingUsedMqNum, &PlayerEngineGstImpl::HandleBufferingUsedMqNum},
      {PlayBinMsgSubType::VideoRenderingStart, &PlayerEngineGstImpl::HandleVideoRenderingStart},
      {PlayBinMsgSubType::BitRateCollect, &PlayerEngineGstImpl::HandleBitRateCollect},
      {PlayBinMsgSubType::IsLiveStream, &PlayerEngineGstImpl::HandleIsLiveStream},
      {PlayBinMsgSubType::SubtitleUpdate, &PlayerEngineGstImpl::HandleSubtitleUpdate},
      {PlayBinMsgSubType::AudioTrackChanged, &PlayerEngineGstImpl::HandleTrackChanged},
      {PlayBinMsgSubType::SubtitleTrackChanged, &PlayerEngineGstImpl::HandleTrackChanged},
      {PlayBinMsgSubType::DefaultTrack, &PlayerEngineGstImpl::HandleDefaultTrack},
      {PlayBinMsgSubType::TrackDone, &PlayerEngineGstImpl::HandleTrackDone},
      {PlayBinMsgSubType::AddSubDone, &PlayerEngineGstImpl::HandleAddSubDone},
      {PlayBinMsgSubType::OnError, &PlayerEngineGstImpl::HandleOnError},
      {PlayBinMsgSubType::TrackNumUpdate, &PlayerEngineGstImpl::HandleTrackNumUpdate},
      {PlayBinMsgSubType::TrackInfoUpdate, &PlayerEngineGstImpl::HandleTrackInfoUpdate},
      {PlayBinMsgSubType::DrmInfoUpdated, &PlayerEngineGstImpl::HandleDrmInfoUpdated},
      {PlayBinMsgSubType::SetDecryptConfigDone, &PlayerEngineGstImpl::HandleSetDecryptConfigDone},
  };
}

// Builds the controller at most once; with one in place it returns at once. Caller holds mutex_.
int32_t PlayerEngineGstImpl::PlayBinCtrlerInit()
{
  if (playBinCtrler_ != nullptr) {
    return MSERR_OK;
  }
  MEDIA_LOGD("PlayBinCtrlerInit in");
  InitSubMsgHandlers();
  int32_t ret = PlayBinCtrlerPrepare();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("PlayBinCtrlerPrepare failed");
    // A half-built controller is not kept. This also clears the url and the data source, so after
    // a failed build the caller has to set the source again before the next PrepareAsync.
    PlayBinCtrlerDeInit();
    return MSERR_INVALID_VAL;
  }
  MEDIA_LOGD("PlayBinCtrlerInit out");
  return MSERR_OK;
}

// Creates the sink provider and the controller, then replays the source, scale type and renderer
// info that were stored while no controller existed. Caller holds mutex_. On failure it returns
// with the members partly filled, and PlayBinCtrlerInit cleans up.
int32_t PlayerEngineGstImpl::PlayBinCtrlerPrepare()
{
  // The inner scope gives up sinkProviderMutex_ early, because SetVideoScaleType below takes the
  // same non-recursive mutex. The local copy carries the provider on to the create parameters.
  std::shared_ptr<PlayerSinkProvider> provider;
  {
    std::lock_guard<std::mutex> sinkLock(sinkProviderMutex_);
    sinkProvider_ = std::make_shared<PlayerSinkProvider>(producerSurface_);
    sinkProvider_->SetAppInfo(appuid_, apppid_, apptokenid_);
    provider = sinkProvider_;
  }
  IPlayBinCtrler::PlayBinCreateParam createParam;
  createParam.renderMode = 0;
  // The callback holds a bare pointer to the engine, so the controller must not notify after the
  // engine is destroyed.
  createParam.notifier = [this](const PlayBinMessage& msg) { OnNotifyMessage(msg); };
  createParam.sinkProvider = provider;
  // Stored atomically: SetLooping and the autoplug-sort hook read it
  // without the engine lock.
  std::atomic_store(&playBinCtrler_, IPlayBinCtrler::Create(IPlayBinCtrler::PlayBinKind::PLAYBIN2, createParam));
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_VAL;
  }
  int32_t ret = appsrcWrap_ != nullptr ? playBinCtrler_->SetSource(appsrcWrap_) : playBinCtrler_->SetSource(url_);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("SetSource failed");
    return MSERR_INVALID_VAL;
  }
  // Called with mutex_ already held; it and SetAudioRendererInfo notice that and don't lock again.
  if (SetVideoScaleType(static_cast<Plugins::VideoScaleType>(videoScaleType_)) != MSERR_OK) {
    MEDIA_LOGE("SetVideoScaleType failed");
    return MSERR_INVALID_VAL;
  }
  if (SetAudioRendererInfo(contentType_, streamUsage_, rendererFlag_) != MSERR_OK) {
    MEDIA_LOGE("SetAudioRendererInfo failed");
    return MSERR_INVALID_VAL;
  }
  playBinCtrler_->SetElemSetupListener([this](GstElement& elem) { OnNotifyElemSetup(elem); });
  playBinCtrler_->SetElemUnSetupListener([this](GstElement& elem) { OnNotifyElemUnSetup(elem); });
  playBinCtrler_->SetAutoPlugSortListener(
      [this](GValueArray* factories) { return factories == nullptr ? nullptr : OnNotifyAutoPlugSort(*factories); });
  return MSERR_OK;
}

// Detaches the listeners and drops the controller and sink provider, but leaves url_, appsrcWrap_
// and useSoftDec_ as they are, so the software fall-back can rebuild from the same source. Works
// without a controller too. Caller holds mutex_, and sinkProviderMutex_ is taken inside it, never
// the other way round.
void PlayerEngineGstImpl::ReleaseController()
{
  if (playBinCtrler_ != nullptr) {
    playBinCtrler_->SetElemSetupListener(nullptr);
    playBinCtrler_->SetElemUnSetupListener(nullptr);
    playBinCtrler_->SetAutoPlugSortListener(nullptr);
    // With the listeners gone no unset reaches the codec control; the
    // next pipeline must not meet this one's decoders.
    codecCtrl_.ForgetDecoders();
    std::atomic_store(&playBinCtrler_, std::shared_ptr<IPlayBinCtrler>());
  }
  std::lock_guard<std::mutex> sinkLock(sinkProviderMutex_);
  sinkProvider_ = nullptr;
}

// Full teardown: besides the controller it forgets the source and the software-decoding choice, so
// the next source is tried with hardware decoders again.
void PlayerEngineGstImpl::PlayBinCtrlerDeInit()
{
  url_.clear();
  useSoftDec_.store(false);
  appsrcWrap_ = nullptr;
  ReleaseController();
}

// The first call builds the controller and later calls reuse it. It takes mutex_ itself and so
// must not be called with the lock held. If the controller refuses to prepare, its own error code
// is returned and the controller stays; only a failed build tears it down.
int32_t PlayerEngineGstImpl::PrepareAsync()
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  MEDIA_LOGD("Prepare in");
  if (PlayBinCtrlerInit() != MSERR_OK) {
    MEDIA_LOGE("PlayBinCtrlerInit failed");
    return MSERR_INVALID_VAL;
  }
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_VAL;
  }
  int32_t ret = playBinCtrler_->PrepareAsync();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("PrepareAsync failed");
    return ret;
  }
  MEDIA_LOGD("Prepared ok out");
  return MSERR_OK;
}

// The controller's result is ignored, so MSERR_OK means no more than that a controller existed.
// State changes reach the observer later, through HandleInfoMessage.
int32_t PlayerEngineGstImpl::Play()
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  MEDIA_LOGD("Play in");
  (void)playBinCtrler_->Play();
  return MSERR_OK;
}

int32_t PlayerEngineGstImpl::Pause()
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  MEDIA_LOGD("Pause in");
  (void)playBinCtrler_->Pause();
  return MSERR_OK;
}

int32_t PlayerEngineGstImpl::Stop()
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  MEDIA_LOGD("Stop in");
  codecCtrl_.StopFormatChange();
  (void)playBinCtrler_->Stop(true);
  return MSERR_OK;
}

// Must be called without mutex_. Stopping waits for a running rebuild, and that rebuild takes
// mutex_ in ResetPlaybinToSoftDec, so a caller holding the lock would wait for a task that waits
// for the caller.
void PlayerEngineGstImpl::StopResetTaskQueue()
{
  std::lock_guard<std::mutex> queueLock(resetQueueMutex_);
  if (taskQueue_ != nullptr) {
    (void)taskQueue_->Stop();
  }
}

// Returns the engine to the state before a source was set. The scale type and renderer info fields
// are kept and replayed into the next controller.
int32_t PlayerEngineGstImpl::Reset()
{
  MEDIA_LOGD("Reset in");
  StopResetTaskQueue();
  std::lock_guard<OwnedMutex> lock(mutex_);
  PlayBinCtrlerDeInit();
  return MSERR_OK;
}

// The values are passed on and not stored, unlike the renderer info. Without a controller the call
// has no effect and still returns MSERR_OK.
int32_t PlayerEngineGstImpl::SetVolume(float leftVolume, float rightVolume)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ != nullptr) {
    MEDIA_LOGD("SetVolume in");
    playBinCtrler_->SetVolume(leftVolume, rightVolume);
  }
  return MSERR_OK;
}

// The return value tells whether the request was accepted. Completion is reported as
// INFO_TYPE_SEEKDONE, normally from HandleSeekDoneMessage.
int32_t PlayerEngineGstImpl::Seek(int32_t mSeconds, PlayerSeekMode mode)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  MEDIA_LOGI("0x%{public}06lX Seek in %{public}dms", InstanceId(), mSeconds);
  // Already at the target: the report is made right here, since no seek is issued that could
  // complete. It runs under mutex_, so the observer must not call back into methods that take this
  // lock.
  if (playBinCtrler_->QueryPosition() == mSeconds) {
    MEDIA_LOGW("current time same to seek time, invalid seek");
    ReportInfo(INFO_TYPE_SEEKDONE, mSeconds, Format());
    return MSERR_OK;
  }
  // Switched on just before a real seek and off again by the seek-done message. The shortcut above
  // leaves it alone, because no such message would follow to switch it off.
  codecCtrl_.EnhanceSeekPerformance(true);
  return playBinCtrler_->Seek(static_cast<int64_t>(mSeconds) * kMsToUs, mode);
}

// Like Seek but without comparing the current position, so a seek to the place already playing is
// really carried out.
int32_t PlayerEngineGstImpl::SeekToCurrentTime(int32_t mSeconds, PlayerSeekMode mode)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  MEDIA_LOGI("SeekToCurrentTime in %{public}dms", mSeconds);
  codecCtrl_.EnhanceSeekPerformance(true);
  return playBinCtrler_->Seek(static_cast<int64_t>(mSeconds) * kMsToUs, mode);
}

int32_t PlayerEngineGstImpl::GetCurrentTime(int32_t& currentTime)
{
  // A cached value, written by HandlePositionUpdateMessage. Reading it needs neither the lock nor
  // a controller, and it is as old as the last position message. Live streams don't update it.
  currentTime = currentTime_.load();
  MEDIA_LOGD("Time in milliseconds: %{public}d", currentTime);
  return MSERR_OK;
}

int32_t PlayerEngineGstImpl::GetDuration(int32_t& duration)
{
  duration = duration_.load();
  MEDIA_LOGD("Duration in milliseconds: %{public}d", duration);
  return MSERR_OK;
}

// Width and height come from the last video size message; the pipeline isn't asked.
int32_t PlayerEngineGstImpl::GetVideoWidth() { return videoWidth_.load(); }

int32_t PlayerEngineGstImpl::GetVideoHeight() { return videoHeight_.load(); }

// The three track queries need a controller. Without one they return MSERR_INVALID_OPERATION and
// leave the vector untouched.
int32_t PlayerEngineGstImpl::GetVideoTrackInfo(std::vector<Format>& videoTrack)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  return playBinCtrler_->GetVideoTrackInfo(videoTrack);
}

int32_t PlayerEngineGstImpl::GetAudioTrackInfo(std::vector<Format>& audioTrack)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  return playBinCtrler_->GetAudioTrackInfo(audioTrack);
}

int32_t PlayerEngineGstImpl::GetSubtitleTrackInfo(std::vector<Format>& subtitleTrack)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  return playBinCtrler_->GetSubtitleTrackInfo(subtitleTrack);
}

// Translates the mode through kSpeedRates, so SPEED_FORWARD_1_75_X sets rate 1.75. An unknown mode
// is logged and still sent, as rate 1.0. Without a controller nothing is sent or remembered.
int32_t PlayerEngineGstImpl::SetPlaybackSpeed(PlaybackRateMode mode)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    return MSERR_OK;
  }
  // Switched off again in HandleSpeedDoneMessage.
  codecCtrl_.EnhanceSeekPerformance(true);
  double rate = 1.0;
  bool known = false;
  for (const SpeedRate& entry : kSpeedRates) {
    if (entry.mode == mode) {
      rate = entry.rate;
      known = true;
    }
  }
  if (!known) {
    MEDIA_LOGW("unknown mode:%{public}d, return default speed(SPEED_1_00_X)", static_cast<int32_t>(mode));
  }
  return playBinCtrler_->SetRate(rate);
}

int32_t PlayerEngineGstImpl::GetPlaybackSpeed(PlaybackRateMode& mode)
{
  (void)mode;
  return MSERR_OK;
}

PlaybackRateMode PlayerEngineGstImpl::ChangeSpeedToMode(double rate)
{
  for (const SpeedRate& entry : kSpeedRates) {
    if (std::abs(rate - entry.rate) < static_cast<double>(kRateEpsilon)) {
      return entry.mode;
    }
  }
  MEDIA_LOGW("unknown rate:%{public}lf, return default speed(SPEED_FORWARD_1_00_X)", rate);
  return SPEED_FORWARD_1_00_X;
}

int32_t PlayerEngineGstImpl::SetLooping(bool loop)
{
  // No engine lock: the service may call it from a report made under it.
  std::shared_ptr<IPlayBinCtrler> ctrler = std::atomic_load(&playBinCtrler_);
  // The local shared pointer keeps the controller alive for this call, even if another thread
  // clears the member meanwhile.
  if (ctrler != nullptr) {
    MEDIA_LOGD("SetLooping in");
    return ctrler->SetLoop(loop);
  }
  return MSERR_OK;
}

// Applies one group of settings per call, in a fixed precedence: scale type, then renderer info,
// then interrupt mode. A Format holding both a scale type and a content type changes only the
// scale type. Renderer info needs content type and stream usage together. The results of the
// setters are ignored, so the return value is MSERR_OK in each case.
int32_t PlayerEngineGstImpl::SetParameter(const Format& param)
{
  if (param.ContainKey(PlayerKeys::VIDEO_SCALE_TYPE)) {
    int32_t videoScaleType = 0;
    (void)param.GetIntValue(PlayerKeys::VIDEO_SCALE_TYPE, videoScaleType);
    (void)SetVideoScaleType(static_cast<Plugins::VideoScaleType>(videoScaleType));
    return MSERR_OK;
  }
  if (param.ContainKey(PlayerKeys::CONTENT_TYPE) && param.ContainKey(PlayerKeys::STREAM_USAGE)) {
    // Start from the stored values, so that a caller may leave out the renderer flag.
    int32_t contentType = contentType_;
    int32_t streamUsage = streamUsage_;
    int32_t rendererFlag = rendererFlag_;
    (void)param.GetIntValue(PlayerKeys::CONTENT_TYPE, contentType);
    (void)param.GetIntValue(PlayerKeys::STREAM_USAGE, streamUsage);
    (void)param.GetIntValue(PlayerKeys::RENDERER_FLAG, rendererFlag);
    (void)SetAudioRendererInfo(contentType, streamUsage, rendererFlag);
    return MSERR_OK;
  }
  if (param.ContainKey(PlayerKeys::AUDIO_INTERRUPT_MODE)) {
    int32_t interruptMode = 0;
    (void)param.GetIntValue(PlayerKeys::AUDIO_INTERRUPT_MODE, interruptMode);
    (void)SetAudioInterruptMode(interruptMode);
  }
  return MSERR_OK;
}

int32_t PlayerEngineGstImpl::SelectBitRate(uint32_t bitRate)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    return MSERR_INVALID_OPERATION;
  }
  MEDIA_LOGD("SelectBitRate in");
  return playBinCtrler_->SelectBitRate(bitRate);
}

// Remembers the type and, if a sink provider exists, applies it at once; PlayBinCtrlerPrepare
// applies the stored value to a new provider.
int32_t PlayerEngineGstImpl::SetVideoScaleType(Plugins::VideoScaleType videoScaleType)
{
  std::unique_lock<OwnedMutex> lock(mutex_, std::defer_lock);
  // Called both from outside and from PlayBinCtrlerPrepare, which holds the lock already. Locking
  // a second time on the same thread would hang.
  if (!mutex_.HeldByMe()) {
    lock.lock();
  }
  {
    std::lock_guard<std::mutex> sinkLock(sinkProviderMutex_);
    if (sinkProvider_ != nullptr) {
      MEDIA_LOGD("SetVideoScaleType in");
      sinkProvider_->SetVideoScaleType(static_cast<uint32_t>(videoScaleType));
    }
  }
  videoScaleType_ = static_cast<int32_t>(videoScaleType);
  return MSERR_OK;
}

// Stores the three values for the next controller and passes them to the current one if there is
// one. The locking follows SetVideoScaleType.
int32_t PlayerEngineGstImpl::SetAudioRendererInfo(const int32_t contentType, const int32_t streamUsage,
                                                  const int32_t rendererFlag)
{
  std::unique_lock<OwnedMutex> lock(mutex_, std::defer_lock);
  if (!mutex_.HeldByMe()) {
    lock.lock();
  }
  contentType_ = contentType;
  streamUsage_ = streamUsage;
  rendererFlag_ = rendererFlag;
  MEDIA_LOGI("0x%{public}06lX content = %{public}d, usage = %{public}d, rendererFlags = %{public}d", InstanceId(),
             contentType, streamUsage, rendererFlag);
  if (playBinCtrler_ != nullptr) {
    MEDIA_LOGD("SetAudioRendererInfo in");
    // Content type goes into the low 16 bits and usage into the high 16: content 2 with usage 1
    // gives 0x00010002. The mask keeps a negative or large content type from spilling into the
    // usage half.
    uint32_t rendererInfo = (static_cast<uint32_t>(contentType) & 0xFFFFu) | (static_cast<uint32_t>(streamUsage) << 16);
    (void)playBinCtrler_->SetAudioRendererInfo(rendererInfo, rendererFlag);
  }
  return MSERR_OK;
}

int32_t PlayerEngineGstImpl::SetAudioInterruptMode(const int32_t interruptMode)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ != nullptr) {
    MEDIA_LOGD("SetAudioInterruptMode in");
    playBinCtrler_->SetAudioInterruptMode(interruptMode);
  }
  return MSERR_OK;
}

int32_t PlayerEngineGstImpl::SelectTrack(int32_t index)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  return playBinCtrler_->SelectTrack(index);
}

int32_t PlayerEngineGstImpl::DeselectTrack(int32_t index)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  return playBinCtrler_->DeselectTrack(index);
}

// Without a controller index is left unchanged.
int32_t PlayerEngineGstImpl::GetCurrentTrack(int32_t trackType, int32_t& index)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  return playBinCtrler_->GetCurrentTrack(trackType, index);
}

int32_t PlayerEngineGstImpl::SetAudioEffectMode(const int32_t effectMode)
{
  MEDIA_LOGD("SetAudioEffectMode in");
  std::lock_guard<OwnedMutex> lock(mutex_);
  if (playBinCtrler_ == nullptr) {
    MEDIA_LOGE("playBinCtrler_ is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  return playBinCtrler_->SetAudioEffectMode(effectMode);
}

bool PlayerEngineGstImpl::GetQVBCMode() { return codecCtrl_.GetQVBCMode(); }

int32_t PlayerEngineGstImpl::HandleCodecBuffers(bool enable)
{
  std::lock_guard<OwnedMutex> lock(mutex_);
  MEDIA_LOGD("HandleCodecBuffers in, enable:%{public}d", enable);
  return codecCtrl_.HandleCodecBuffers(enable);
}

// Element hooks and the software-decoding fall-back.

void PlayerEngineGstImpl::OnNotifyElemSetup(GstElement& elem)
{
  // The hook takes this lock and not mutex_, which a command waiting for the streaming thread may
  // be holding. The lock keeps sinkProvider_ from being swapped or cleared while its sink is in
  // use.
  std::lock_guard<std::mutex> sinkLock(sinkProviderMutex_);
  const gchar* metadata = gst_element_get_metadata(&elem, GST_ELEMENT_METADATA_KLASS);
  if (metadata == nullptr) {
    MEDIA_LOGE("gst_element_get_metadata return nullptr");
    return;
  }
  std::string metaStr(metadata);
  MEDIA_LOGD("get element_name %{public}s, get metadata %{public}s", GST_ELEMENT_NAME(&elem), metadata);
  // Matching is by substring, so "Codec/Decoder/Video/Hardware" passes as a video decoder. Audio
  // elements, parsers and the like are of no interest to the codec control.
  if (metaStr.find("Codec/Decoder/Video") == std::string::npos && metaStr.find("Sink/Video") == std::string::npos) {
    return;
  }
  // No surface means no video output, so there is no sink to pair a decoder with.
  if (producerSurface_ == nullptr) {
    return;
  }
  if (sinkProvider_ == nullptr) {
    MEDIA_LOGE("sinkProvider_ is nullptr");
    return;
  }
  GstElement* videoSink = sinkProvider_->GetVideoSink();
  if (videoSink == nullptr) {
    MEDIA_LOGE("videoSink is nullptr");
    return;
  }
  // The callback may fire on a streaming thread. It queues the rebuild and doesn't run it, since
  // stopping the pipeline from its own thread would wait for itself.
  codecCtrl_.DetectCodecSetup(metaStr, &elem, videoSink, [this]() { OnCapsFixError(); });
}

// Counterpart of OnNotifyElemSetup under the same lock. Only video decoders are passed on here;
// sinks are not.
void PlayerEngineGstImpl::OnNotifyElemUnSetup(GstElement& elem)
{
  std::lock_guard<std::mutex> sinkLock(sinkProviderMutex_);
  const gchar* metadata = gst_element_get_metadata(&elem, GST_ELEMENT_METADATA_KLASS);
  if (metadata == nullptr) {
    MEDIA_LOGE("gst_element_get_metadata return nullptr");
    return;
  }
  std::string metaStr(metadata);
  MEDIA_LOGD("get element_name %{public}s, get metadata %{public}s", GST_ELEMENT_NAME(&elem), metadata);
  if (metaStr.find("Codec/Decoder/Video") == std::string::npos) {
    return;
  }
  if (producerSurface_ == nullptr) {
    return;
  }
  if (sinkProvider_ == nullptr) {
    MEDIA_LOGE("sinkProvider_ is nullptr");
    return;
  }
  GstElement* videoSink = sinkProvider_->GetVideoSink();
  if (videoSink == nullptr) {
    MEDIA_LOGE("videoSink is nullptr");
    return;
  }
  codecCtrl_.DetectCodecUnSetup(&elem, videoSink);
}

// Works in two modes. With hardware decoding allowed it just looks for a hardware video decoder,
// has the converter plugin removed once, and returns null as it builds no list. With useSoftDec_
// set it returns a new array, owned by the caller, without the hardware decoders: from hardware,
// A, B it makes A, B in the same order.
GValueArray* PlayerEngineGstImpl::OnNotifyAutoPlugSort(GValueArray& factories)
{
  // Set once a hardware decoder has been seen, after which calls end here. ResetPlaybinToSoftDec
  // has to clear it, or the software pipeline would never reach the filter below.
  if (isPlaySinkFlagsSet_.load()) {
    return nullptr;
  }
  // GLib marks GValueArray as deprecated, but the hook's signature is built on it. The macros
  // silence the warnings for the text between them, so the returns in between do no harm.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (!useSoftDec_.load()) {
    for (guint i = 0; i < factories.n_values; i++) {
      GValue* value = g_value_array_get_nth(&factories, i);
      if (value == nullptr || !G_VALUE_HOLDS_OBJECT(value) || !GST_IS_ELEMENT_FACTORY(g_value_get_object(value))) {
        continue;
      }
      auto* factory = GST_ELEMENT_FACTORY(g_value_get_object(value));
      const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
      if (klass != nullptr && std::string(klass).find(kHardwareDecoderKlass) != std::string::npos) {
        MEDIA_LOGD("set remove GstPlaySinkVideoConvert plugins from pipeline");
        // The hook runs on a streaming thread while the engine lock may be
        // held by a command waiting on that thread; the controller pointer
        // is read once and the flag makes it a single call per pipeline.
        std::shared_ptr<IPlayBinCtrler> ctrler = std::atomic_load(&playBinCtrler_);
        if (ctrler != nullptr) {
          ctrler->RemoveGstPlaySinkVideoConvertPlugin();
        }
        isPlaySinkFlagsSet_.store(true);
        break;
      }
    }
    return nullptr;
  }
  // The count is only a size hint; the array starts empty and stays empty if no factory passes the
  // filter.
  GValueArray* result = g_value_array_new(factories.n_values);
  for (guint i = 0; i < factories.n_values; i++) {
    GValue* value = g_value_array_get_nth(&factories, i);
    if (value == nullptr || !G_VALUE_HOLDS_OBJECT(value) || !GST_IS_ELEMENT_FACTORY(g_value_get_object(value))) {
      // Entries that are not element factories are left out of the new list as well.
      continue;
    }
    auto* factory = GST_ELEMENT_FACTORY(g_value_get_object(value));
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (klass != nullptr && std::string(klass).find(kHardwareDecoderKlass) != std::string::npos) {
      MEDIA_LOGD("set remove hardware codec plugins from pipeline");
      continue;
    }
    // Setting the object takes a reference and appending copies the value with a reference of its
    // own. The unset gives back the local one; without it each pass would leak a reference to the
    // factory.
    GValue copy = G_VALUE_INIT;
    g_value_init(&copy, G_TYPE_OBJECT);
    g_value_set_object(&copy, factory);
    (void)g_value_array_append(result, &copy);
    g_value_unset(&copy);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  return result;
}

void PlayerEngineGstImpl::OnCapsFixError()
{
  MEDIA_LOGD("OnCapsFixError in");
  // Reset and the destructor hold this lock while the queue stops, which
  // waits for a rebuild that may be stopping this very streaming thread:
  // an error arriving then is dropped, the engine is going away.
  std::unique_lock<std::mutex> queueLock(resetQueueMutex_, std::try_to_lock);
  if (!queueLock.owns_lock()) {
    MEDIA_LOGW("reset queue busy, caps-fix error dropped");
    return;
  }
  // Created at the first error and then reused. Start is called each time because Reset may have
  // stopped the queue in between.
  if (taskQueue_ == nullptr) {
    taskQueue_ = std::make_unique<TaskQueue>("reset-playbin-task");
  }
  if (taskQueue_->Start() != 0) {
    MEDIA_LOGE("task queue start failed");
    return;
  }
  // Set before the task is queued, so that the sort hook of the rebuilt pipeline already finds it.
  // PlayBinCtrlerDeInit clears it.
  useSoftDec_.store(true);
  auto task = std::make_shared<TaskHandler<void>>([this]() { ResetPlaybinToSoftDec(); });
  (void)taskQueue_->EnqueueTask(task);
}

void PlayerEngineGstImpl::ResetPlaybinToSoftDec()
{
  {
    // The scope ends before PrepareAsync, which takes the same lock.
    std::lock_guard<OwnedMutex> lock(mutex_);
    // Reset may have dropped the controller between queuing and running the task; then nothing is
    // left to rebuild.
    if (playBinCtrler_ == nullptr) {
      MEDIA_LOGE("playBinCtrler_ is nullptr");
      return;
    }
    MEDIA_LOGD("ResetPlaybinToSoftDec in");
    isPlaySinkFlagsSet_.store(false);
    // Detached before the stop, so that the observer doesn't see messages from a pipeline that is
    // being replaced.
    playBinCtrler_->SetNotifier(nullptr);
    if (appsrcWrap_ != nullptr) {
      appsrcWrap_->DecoderSwitch();
    }
    (void)playBinCtrler_->Stop(false);
    // Not PlayBinCtrlerDeInit: the url, the data source and useSoftDec_ must survive for the
    // PrepareAsync that follows.
    ReleaseController();
  }
  (void)PrepareAsync();
}

// Message dispatch and observer reports.

void PlayerEngineGstImpl::ReportInfo(int32_t type, int32_t extra, const Format& body)
{
  // Locked anew for each report. The local pointer keeps the observer alive until OnInfo returns;
  // if it has gone, the report is dropped silently.
  std::shared_ptr<IPlayerEngineObs> obs = obs_.lock();
  if (obs != nullptr) {
    obs->OnInfo(type, extra, body);
  }
}

// Entry point for everything the controller sends. It takes no engine lock, and handlers pass
// values to the getters through atomics such as currentTime_. Types without a case are ignored.
void PlayerEngineGstImpl::OnNotifyMessage(const PlayBinMessage& msg)
{
  switch (msg.type) {
    case PlayBinMsgType::Error:
      HandleErrorMessage(msg);
      break;
    case PlayBinMsgType::SeekDone:
      HandleSeekDoneMessage(msg);
      break;
    case PlayBinMsgType::SpeedDone:
      HandleSpeedDoneMessage(msg);
      break;
    case PlayBinMsgType::BitRateDone:
    case PlayBinMsgType::Eos:
    case PlayBinMsgType::StateChange:
      HandleInfoMessage(msg);
      break;
    case PlayBinMsgType::PositionUpdate:
      HandlePositionUpdateMessage(msg);
      break;
    case PlayBinMsgType::SubType:
      HandleSubTypeMessage(msg);
      break;
    case PlayBinMsgType::AudioSink:
      HandleAudioMessage(msg);
      break;
    default:
      break;
  }
}

// Sub type 1 carries a text payload; for other sub types, or a payload of the wrong type, the text
// stays "Unknown Error". The observer gets the error first and then a state change with value 0,
// both through one locked pointer, so it can't vanish between the two.
void PlayerEngineGstImpl::HandleErrorMessage(const PlayBinMessage& msg)
{
  MEDIA_LOGE("error happended, cancel inprocessing job");
  std::string text = "Unknown Error";
  if (msg.subType == 1) {
    if (const auto* payload = Payload<std::string>(msg)) {
      text = *payload;
    }
  }
  std::shared_ptr<IPlayerEngineObs> obs = obs_.lock();
  if (obs != nullptr) {
    obs->OnErrorMessage(msg.code, text);
    obs->OnInfo(INFO_TYPE_STATE_CHANGE, 0, Format());
  }
}

void PlayerEngineGstImpl::HandleSeekDoneMessage(const PlayBinMessage& msg)
{
  MEDIA_LOGI("seek done, seek position = %{public}dms", msg.code);
  codecCtrl_.EnhanceSeekPerformance(false);
  ReportInfo(INFO_TYPE_SEEKDONE, msg.code, Format());
}

void PlayerEngineGstImpl::HandleSpeedDoneMessage(const PlayBinMessage& msg)
{
  // Done before the payload is checked, so that a bad payload can't leave the seek mode switched
  // on.
  codecCtrl_.EnhanceSeekPerformance(false);
  const auto* rate = Payload<double>(msg);
  if (rate == nullptr) {
    return;
  }
  ReportInfo(INFO_TYPE_SPEEDDONE, ChangeSpeedToMode(*rate), Format());
}

void PlayerEngineGstImpl::HandleInfoMessage(const PlayBinMessage& msg)
{
  MEDIA_LOGI("0x%{public}06lX info msg type:%{public}d, value:%{public}d", InstanceId(), msg.type, msg.code);
  // The message type is passed on as the info type without translation. The numbers of
  // BitRateDone, Eos and StateChange are therefore part of what the observer sees.
  ReportInfo(msg.type, msg.code, Format());
}

// The code is the position and the payload the duration, both in milliseconds. A duration is
// reported only when it differs from the last one, and before the position: with 0 stored,
// position 500 and duration 60000 give two reports, and position 1000 with the same duration gives
// one. Live streams get neither.
void PlayerEngineGstImpl::HandlePositionUpdateMessage(const PlayBinMessage& msg)
{
  if (isLiveStream_.load()) {
    return;
  }
  const auto* duration = Payload<int32_t>(msg);
  if (duration == nullptr) {
    return;
  }
  currentTime_.store(msg.code);
  MEDIA_LOGD("update position %{public}d ms, duration %{public}d ms", msg.code, *duration);
  if (*duration != duration_.load()) {
    duration_.store(*duration);
    ReportInfo(INFO_TYPE_DURATION_UPDATE, *duration, Format());
  }
  ReportInfo(INFO_TYPE_POSITION_UPDATE, msg.code, Format());
}

void PlayerEngineGstImpl::HandleSubTypeMessage(const PlayBinMessage& msg)
{
  auto found = subMsgHandler_.find(msg.subType);
  if (found == subMsgHandler_.end()) {
    MEDIA_LOGI("No this sub msg handler, subType = %{public}d", msg.subType);
    return;
  }
  (this->*(found->second))(msg);
}

void PlayerEngineGstImpl::HandleAudioMessage(const PlayBinMessage& msg)
{
  switch (msg.subType) {
    case PlayBinMsgAudioSubType::Interrupt:
      HandleInterruptMessage(msg);
      break;
    case PlayBinMsgAudioSubType::AudioFirstFrame:
      HandleAudioFirstFrameMessage(msg);
      break;
    case PlayBinMsgAudioSubType::DeviceChange:
      HandleDeviceChangeMessage(msg);
      break;
    default:
      break;
  }
}

void PlayerEngineGstImpl::HandleBufferingStart(const PlayBinMessage& msg)
{
  (void)msg;
  // Buffering reports share one info type, and the observer tells them apart by the key in the
  // Format. Here the key alone is the signal; its value 0 carries nothing.
  Format format;
  (void)format.PutIntValue(PlayerKeys::PLAYER_BUFFERING_START, 0);
  ReportInfo(INFO_TYPE_BUFFERING_UPDATE, 0, format);
}

void PlayerEngineGstImpl::HandleBufferingEnd(const PlayBinMessage& msg)
{
  (void)msg;
  Format format;
  (void)format.PutIntValue(PlayerKeys::PLAYER_BUFFERING_END, 0);
  ReportInfo(INFO_TYPE_BUFFERING_UPDATE, 0, format);
  // No real percentage equals -1, so the first percentage of the next buffering round is reported
  // even if it repeats the last one of this round.
  updatePercent_.store(-1);
}

void PlayerEngineGstImpl::HandleBufferingPercent(const PlayBinMessage& msg)
{
  int32_t percent = msg.code;
  // Repeated percentages are dropped, so the observer hears of changes only.
  if (percent == updatePercent_.load()) {
    return;
  }
  updatePercent_.store(percent);
  std::shared_ptr<IPlayerEngineObs> obs = obs_.lock();
  if (obs != nullptr) {
    MEDIA_LOGD("updatePercent_ = %{public}d, 0x%{public}06lX", percent, InstanceId());
    Format format;
    (void)format.PutIntValue(PlayerKeys::PLAYER_BUFFERING_PERCENT, percent);
    obs->OnInfo(INFO_TYPE_BUFFERING_UPDATE, 0, format);
  }
}

void PlayerEngineGstImpl::HandleBufferingUsedMqNum(const PlayBinMessage& msg)
{
  if (const auto* count = Payload<uint32_t>(msg)) {
    // The number of queues HandleBufferingTime waits for before it reports.
    mqNumUsedBuffering_.store(*count);
  }
}

// The payload pairs a queue id with its buffered time in nanoseconds. 2500000000 becomes 2500 ms,
// 20 seconds are cut to 15000 ms, and zero or negative times count as 0. Live streams are skipped.
void PlayerEngineGstImpl::HandleBufferingTime(const PlayBinMessage& msg)
{
  if (isLiveStream_.load()) {
    return;
  }
  const auto* payload = Payload<std::pair<uint32_t, int64_t>>(msg);
  if (payload == nullptr) {
    return;
  }
  uint32_t mqNumId = payload->first;
  uint64_t bufferingTime = payload->second > 0 ? static_cast<uint64_t>(payload->second / kNsPerMs) : 0;
  if (bufferingTime > kMaxCachedDurationMs) {
    bufferingTime = kMaxCachedDurationMs;
  }
  mqBufferingTime_[mqNumId] = bufferingTime;
  MEDIA_LOGD("ProcessBufferingTime(%{public}lu ms), mqNumId = %{public}u, mqNum = %{public}u",
             static_cast<unsigned long>(bufferingTime), mqNumId, mqNumUsedBuffering_.load());
  // The map holds one entry per queue id, so reports wait until as many queues have sent a time as
  // are in use. With two queues the first queue's message is just stored, and the first one from
  // the other queue passes.
  if (mqBufferingTime_.size() != mqNumUsedBuffering_.load()) {
    return;
  }
  if (bufferingTime == lastCachedDuration_.load()) {
    return;
  }
  lastCachedDuration_.store(bufferingTime);
  std::shared_ptr<IPlayerEngineObs> obs = obs_.lock();
  if (obs == nullptr) {
    MEDIA_LOGE("notifyObs is nullptr");
    return;
  }
  Format format;
  (void)format.PutIntValue(PlayerKeys::PLAYER_CACHED_DURATION, static_cast<int32_t>(bufferingTime));
  obs->OnInfo(INFO_TYPE_BUFFERING_UPDATE, 0, format);
}

void PlayerEngineGstImpl::HandleVideoSizeChanged(const PlayBinMessage& msg)
{
  const auto* size = Payload<std::pair<int32_t, int32_t>>(msg);
  if (size == nullptr) {
    return;
  }
  Format format;
  (void)format.PutIntValue(PlayerKeys::PLAYER_WIDTH, size->first);
  (void)format.PutIntValue(PlayerKeys::PLAYER_HEIGHT, size->second);
  MEDIA_LOGD("video size changed, width = %{public}d, height = %{public}d", size->first, size->second);
  // The report goes out before the stored size changes, so during OnInfo the new size is in the
  // Format and not yet in GetVideoWidth and GetVideoHeight.
  ReportInfo(INFO_TYPE_RESOLUTION_CHANGE, 0, format);
  videoWidth_.store(size->first);
  videoHeight_.store(size->second);
}

void PlayerEngineGstImpl::HandleVideoRenderingStart(const PlayBinMessage& msg)
{
  (void)msg;
  MEDIA_LOGD("video rendering start");
  ReportInfo(INFO_TYPE_MESSAGE, PLAYER_INFO_VIDEO_RENDERING_START, Format());
}

void PlayerEngineGstImpl::HandleBitRateCollect(const PlayBinMessage& msg)
{
  if (const auto* format = Payload<Format>(msg)) {
    ReportInfo(INFO_TYPE_BITRATE_COLLECT, 0, *format);
  }
}

void PlayerEngineGstImpl::HandleIsLiveStream(const PlayBinMessage& msg)
{
  (void)msg;
  // From here on position and buffering-time messages are ignored; the flag is set before the
  // observer hears about it.
  isLiveStream_.store(true);
  ReportInfo(INFO_TYPE_IS_LIVE_STREAM, 0, Format());
}

void PlayerEngineGstImpl::HandleSubtitleUpdate(const PlayBinMessage& msg)
{
  if (const auto* format = Payload<Format>(msg)) {
    ReportInfo(INFO_TYPE_SUBTITLE_UPDATE, 0, *format);
  }
}

void PlayerEngineGstImpl::HandleTrackChanged(const PlayBinMessage& msg)
{
  if (const auto* format = Payload<Format>(msg)) {
    ReportInfo(INFO_TYPE_TRACKCHANGE, 0, *format);
  }
}

void PlayerEngineGstImpl::HandleDefaultTrack(const PlayBinMessage& msg)
{
  if (const auto* format = Payload<Format>(msg)) {
    ReportInfo(INFO_TYPE_DEFAULTTRACK, 0, *format);
  }
}

void PlayerEngineGstImpl::HandleTrackDone(const PlayBinMessage& msg)
{
  (void)msg;
  ReportInfo(INFO_TYPE_TRACK_DONE, 0, Format());
}

void PlayerEngineGstImpl::HandleAddSubDone(const PlayBinMessage& msg)
{
  (void)msg;
  ReportInfo(INFO_TYPE_ADD_SUBTITLE_DONE, 0, Format());
}

// Unlike HandleErrorMessage this goes out as an ordinary info report with the code and text in a
// Format, and no state change follows. Without a text payload nothing is reported.
void PlayerEngineGstImpl::HandleOnError(const PlayBinMessage& msg)
{
  const auto* text = Payload<std::string>(msg);
  if (text == nullptr) {
    return;
  }
  Format format;
  (void)format.PutIntValue(PlayerKeys::PLAYER_ERROR_TYPE, msg.code);
  (void)format.PutStringValue(PlayerKeys::PLAYER_ERROR_MSG, *text);
  ReportInfo(INFO_TYPE_ERROR_MSG, 0, format);
}

void PlayerEngineGstImpl::HandleTrackNumUpdate(const PlayBinMessage& msg)
{
  std::shared_ptr<IPlayerEngineObs> obs = obs_.lock();
  if (obs != nullptr) {
    MEDIA_LOGI("track num update, textTrackNum = %{public}d", msg.code);
    obs->OnInfo(INFO_TYPE_TRACK_NUM_UPDATE, msg.code, Format());
  }
}

void PlayerEngineGstImpl::HandleTrackInfoUpdate(const PlayBinMessage& msg)
{
  const auto* tracks = Payload<std::vector<Format>>(msg);
  if (tracks == nullptr) {
    return;
  }
  // The tracks are nested as a list under one key, because a report carries a single Format.
  Format format;
  (void)format.PutFormatVector(PlayerKeys::PLAYER_TRACK_INFO, *tracks);
  ReportInfo(INFO_TYPE_TRACK_INFO_UPDATE, 0, format);
}

void PlayerEngineGstImpl::HandleDrmInfoUpdated(const PlayBinMessage& msg)
{
  MEDIA_LOGI("HandleDrmInfoUpdated");
  if (const auto* format = Payload<Format>(msg)) {
    ReportInfo(INFO_TYPE_DRM_INFO_UPDATED, 0, *format);
  }
}

void PlayerEngineGstImpl::HandleSetDecryptConfigDone(const PlayBinMessage& msg)
{
  (void)msg;
  MEDIA_LOGI("HandleSetDecryptConfigDone");
  ReportInfo(INFO_TYPE_SET_DECRYPT_CONFIG_DONE, 0, Format());
}

void PlayerEngineGstImpl::HandleInterruptMessage(const PlayBinMessage& msg)
{
  MEDIA_LOGI("Audio interrupt event in");
  // Three values share one word: type in the upper 16 bits, force in bits 8 to 15, hint in the low
  // 8. 0x00010203 unpacks to type 1, force 2, hint 3.
  const auto* packed = Payload<uint32_t>(msg);
  if (packed == nullptr) {
    return;
  }
  Format format;
  (void)format.PutIntValue(PlayerKeys::AUDIO_INTERRUPT_TYPE, static_cast<int32_t>(*packed >> 16));
  (void)format.PutIntValue(PlayerKeys::AUDIO_INTERRUPT_FORCE, static_cast<int32_t>((*packed >> 8) & 0xFFu));
  (void)format.PutIntValue(PlayerKeys::AUDIO_INTERRUPT_HINT, static_cast<int32_t>(*packed & 0xFFu));
  ReportInfo(INFO_TYPE_INTERRUPT_EVENT, 0, format);
}

void PlayerEngineGstImpl::HandleAudioFirstFrameMessage(const PlayBinMessage& msg)
{
  MEDIA_LOGI("0x%{public}06lX Audio first frame event in", InstanceId());
  const auto* latency = Payload<uint64_t>(msg);
  if (latency == nullptr) {
    return;
  }
  Format format;
  (void)format.PutLongValue(PlayerKeys::AUDIO_FIRST_FRAME, static_cast<int64_t>(*latency));
  ReportInfo(INFO_TYPE_AUDIO_FIRST_FRAME, 0, format);
}

// Flattens the device record into a parcel and sends the bytes with the reason, which appears both
// as the extra value and in the Format.
void PlayerEngineGstImpl::HandleDeviceChangeMessage(const PlayBinMessage& msg)
{
  MEDIA_LOGI("0x%{public}06lX Audio deviceChange event in", InstanceId());
  // The const on the second member is part of the type: a sender that stores a pair without it
  // would not match.
  const auto* payload = Payload<std::pair<void*, const int32_t>>(msg);
  if (payload == nullptr) {
    return;
  }
  // The message carries a raw pointer whose ownership passes to this handler. Taking it before the
  // observer check frees the record on the early return too. It also means that a message may be
  // handled only once, as a second pass would free the same record again.
  std::unique_ptr<AudioStandard::DeviceInfo> device(static_cast<AudioStandard::DeviceInfo*>(payload->first));
  int32_t reason = payload->second;
  std::shared_ptr<IPlayerEngineObs> obs = obs_.lock();
  if (obs == nullptr || device == nullptr) {
    return;
  }
  Parcel parcel;
  if (!WriteDeviceInfo(parcel, *device)) {
    MEDIA_LOGW("device record written in part");
  }
  Format format;
  (void)format.PutBuffer(PlayerKeys::AUDIO_DEVICE_CHANGE,
                         reinterpret_cast<const uint8_t*>(parcel.GetData() + parcel.GetReadPosition()),
                         parcel.GetReadableBytes());
  (void)format.PutIntValue(PlayerKeys::AUDIO_DEVICE_CHANGE_REASON, reason);
  obs->OnInfo(INFO_TYPE_AUDIO_DEVICE_CHANGE, reason, format);
}

}  // namespace Media
}  // namespace MIVO
