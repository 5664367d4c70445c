/*
 * Carries a recording session from choosing sources to a stopped pipeline. Sources, format and
 * parameters are collected in the builder; Prepare turns them into a pipeline and gives it to the
 * controller, which then performs start, pause, resume and stop. Init must come first, because it
 * creates both helpers. Stopping forgets the sources and the pipeline, so the next session has to
 * set its sources again. mutex_ guards the shared session state against concurrent calls.
 */
#include "recorder_engine_gst_impl.h"

#include <string>

#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("RecorderEngineGstImpl");
constexpr size_t kVideo = 0;
constexpr size_t kAudio = 1;

// The test relies on the video parameter values being contiguous: a new one must be numbered
// between these two bounds, or CheckParamType will not treat it as video. The audio test below
// works the same way.
bool IsVideoParamType(int32_t type)
{
  return type >= MIVO::Media::VIDEO_ENCODE_FORMAT && type <= MIVO::Media::VIDEO_CAPTURE_RATE;
}
bool IsAudioParamType(int32_t type)
{
  return type >= MIVO::Media::AUDIO_ENCODE_FORMAT && type <= MIVO::Media::AUDIO_BITRATE;
}
}  // namespace

namespace MIVO {
namespace Media {

RecorderEngineGstImpl::RecorderEngineGstImpl(int32_t appUid, int32_t appPid, uint32_t appTokenId,
                                             uint64_t appFullTokenId)
    : sourceCount_(2, 0), appUid_(appUid), appPid_(appPid), appTokenId_(appTokenId), appFullTokenId_(appFullTokenId)
{
  MEDIA_LOGD("enter, ctor");
}

// The stop has to come before the members are cleared, since it works through ctrler_ and
// builder_.
RecorderEngineGstImpl::~RecorderEngineGstImpl()
{
  MEDIA_LOGD("enter, dtor");
  (void)StopPipeline(false);
  MEDIA_LOGD("exit, dtor");
  consumerSurface_ = nullptr;
  pipeline_ = nullptr;
  ctrler_ = nullptr;
  builder_ = nullptr;
}

// The controller is stored only after its own Init succeeds, so a failure leaves both members
// unset on a new engine and later calls answer MSERR_INVALID_OPERATION. It takes no lock, so
// finish it before other threads use the engine.
int32_t RecorderEngineGstImpl::Init()
{
  auto ctrler = std::make_shared<RecorderPipelineCtrler>();
  int32_t ret = ctrler->Init();
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, MSERR_INVALID_OPERATION);
  ctrler_ = ctrler;
  builder_ = std::make_unique<RecorderPipelineBuilder>(appUid_, appPid_, appTokenId_, appFullTokenId_);
  return MSERR_OK;
}

int32_t RecorderEngineGstImpl::SetVideoSource(VideoSourceType source, int32_t& sourceId)
{
  sourceId = -1;
  if (source < VIDEO_SOURCE_SURFACE_YUV || source > VIDEO_SOURCE_SURFACE_RGBA) {
    MEDIA_LOGE("Invalid video source type: %{public}d", source);
    return MSERR_INVALID_VAL;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(builder_ != nullptr, MSERR_INVALID_OPERATION);
  if (sourceCount_[kVideo] >= 1) {
    MEDIA_LOGE("No free video channel !");
    return MSERR_INVALID_OPERATION;
  }
  // The handle joins a kind flag with the source's index in the low byte. Only one video source is
  // allowed, so the index is 0 and the handle is 0x100 | 0 = 0x100.
  RecorderSourceDesc desc{0x100 | (sourceCount_[kVideo] & 0xFF), source};
  int32_t ret = builder_->SetSource(desc);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, MSERR_INVALID_OPERATION);
  MEDIA_LOGI("add video source success, type: %{public}d", source);
  (void)allSources_.emplace(desc.handle, desc);
  // Counted only after the builder has accepted the source, so a refused source does not use up
  // the single slot.
  sourceCount_[kVideo]++;
  sourceId = desc.handle;
  // SetSurface reads this to tell a video recording from an audio-only one.
  videoSourceId_ = desc.handle;
  return MSERR_OK;
}

int32_t RecorderEngineGstImpl::SetAudioSource(AudioSourceType source, int32_t& sourceId)
{
  sourceId = -1;
  int32_t kind = source;
  // The value 3 is refused by a test of its own, apart from the two bounds.
  if (kind == 3 || kind > AUDIO_SOURCE_VOICE_COMMUNICATION || kind < 0) {
    MEDIA_LOGE("Input AudioSourceType : %{public}d is invalid", kind);
    return MSERR_INVALID_VAL;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(builder_ != nullptr, MSERR_INVALID_OPERATION);
  if (sourceCount_[kAudio] >= 1) {
    MEDIA_LOGE("No free audio channel !");
    return MSERR_INVALID_OPERATION;
  }
  // Resolved before the descriptor is made, so the builder and allSources_ hold the concrete
  // microphone type.
  if (kind == AUDIO_SOURCE_DEFAULT) {
    kind = AUDIO_MIC;
  }
  // Audio handles carry 0x200 where video ones carry 0x100, so the first audio source is 0x200 and
  // the two cannot collide in allSources_.
  RecorderSourceDesc desc{0x200 | (sourceCount_[kAudio] & 0xFF), kind};
  int32_t ret = builder_->SetSource(desc);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, MSERR_INVALID_OPERATION);
  MEDIA_LOGI("add audios source success, type: %{public}d", kind);
  (void)allSources_.emplace(desc.handle, desc);
  sourceCount_[kAudio]++;
  sourceId = desc.handle;
  return MSERR_OK;
}

int32_t RecorderEngineGstImpl::SetOutputFormat(OutputFormatType format)
{
  if (format > FORMAT_M4A || format < 0) {
    MEDIA_LOGE("invalid output format: %{public}d", format);
    return MSERR_INVALID_VAL;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A recorded source also proves that builder_ exists, since both source setters check it before
  // adding one; that is why it is used below without a test.
  if (allSources_.empty()) {
    MEDIA_LOGE("No source is set before set the output format!");
    return MSERR_INVALID_OPERATION;
  }
  OutputFormatType passed = format == FORMAT_DEFAULT ? FORMAT_MPEG_4 : format;
  int32_t ret = builder_->SetOutputFormat(passed);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, MSERR_INVALID_OPERATION);
  return MSERR_OK;
}

// The observer is passed on as a weak pointer, so the caller must keep it alive.
int32_t RecorderEngineGstImpl::SetObs(const std::weak_ptr<IRecorderEngineObs>& obs)
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(ctrler_ != nullptr, MSERR_INVALID_OPERATION);
  ctrler_->SetObs(obs);
  return MSERR_OK;
}

// Source id 0 stands for the recording as a whole and takes only parameters that are neither video
// nor audio. For instance, VIDEO_BITRATE is refused with id 0 and with an audio source, but
// accepted with a video source. Callers hold mutex_, because allSources_ is read here.
bool RecorderEngineGstImpl::CheckParamType(int32_t sourceId, const RecorderParam& recParam) const
{
  if (sourceId == 0) {
    if (IsVideoParamType(recParam.type) || IsAudioParamType(recParam.type)) {
      MEDIA_LOGE("The specified param type is relevant with video or audio, but the source id is dummy");
      return false;
    }
    return true;
  }
  auto it = allSources_.find(sourceId);
  if (it == allSources_.end()) {
    MEDIA_LOGE("invalid sourceId: 0x%{public}x", sourceId);
    return false;
  }
  if (IsVideoSourceId(it->second.handle)) {
    if (IsVideoParamType(recParam.type)) {
      return true;
    }
    MEDIA_LOGE("The specified sourceId is associated with video, but the param type is irrelevant with video !");
    return false;
  }
  if (IsAudioSourceId(it->second.handle)) {
    if (IsAudioParamType(recParam.type)) {
      return true;
    }
    MEDIA_LOGE("The specified sourceId is associated with audio, but the param type is irrelevant with audio !");
    return false;
  }
  MEDIA_LOGE("unknown error !");
  return false;
}

int32_t RecorderEngineGstImpl::Configure(int32_t sourceId, const RecorderParam& recParam)
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(builder_ != nullptr, MSERR_INVALID_OPERATION);
  // Tested ahead of CheckParamType so that an unknown id gives MSERR_INVALID_OPERATION, while a
  // parameter of the wrong kind gives MSERR_INVALID_VAL.
  if (sourceId != 0 && allSources_.count(sourceId) == 0) {
    MEDIA_LOGE("invalid sourceId: 0x%{public}x", sourceId);
    return MSERR_INVALID_OPERATION;
  }
  if (!CheckParamType(sourceId, recParam)) {
    return MSERR_INVALID_VAL;
  }
  return builder_->Configure(sourceId, recParam);
}

// The surface is read back from the pipeline's source element, so it is available only after the
// pipeline is built and until it is stopped. Wrong ids, audio sources and a pipeline in its error
// state all yield null.
sptr<Surface> RecorderEngineGstImpl::GetSurface(int32_t sourceId)
{
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = allSources_.find(sourceId);
  if (it == allSources_.end()) {
    MEDIA_LOGE("invalid sourceId: 0x%{public}x", sourceId);
    return nullptr;
  }
  if (!IsVideoSourceId(it->second.handle)) {
    MEDIA_LOGE("The sourceId %{public}d is not video source, GetSurface invalid !", sourceId);
    return nullptr;
  }
  if (pipeline_ == nullptr) {
    MEDIA_LOGE("Pipeline is nullptr");
    return nullptr;
  }
  SurfaceParam param;
  int32_t ret = pipeline_->GetParameter(sourceId, param);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, nullptr);
  return param.surface;
}

int32_t RecorderEngineGstImpl::Prepare()
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(builder_ != nullptr && ctrler_ != nullptr, MSERR_INVALID_OPERATION);
  // A second build would insert elements again into the description.
  if (pipeline_ != nullptr) {
    MEDIA_LOGE("pipeline already prepared, stop it first");
    return MSERR_INVALID_OPERATION;
  }
  // The surface goes in through the builder's Configure, so this must happen before the build.
  int32_t ret = SetSurface();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("Prepare failed due to SetSurface failed!");
    return ret;
  }
  ret = BuildPipeline();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("Prepare failed due to pipeline build failed !");
    return ret;
  }
  // If this fails, pipeline_ stays set, and another Prepare is refused until Stop has cleared it.
  ret = ctrler_->Prepare();
  pipeline_->Dump();
  return ret;
}

int32_t RecorderEngineGstImpl::SetSurface()
{
  if (videoSourceId_ == -1) {
    MEDIA_LOGI("audio record no surface needed.");
    return MSERR_OK;
  }
  // The surface outlives Stop, so a later session reuses it; Reset drops it.
  if (consumerSurface_ == nullptr) {
    MEDIA_LOGI("consumerSurface_ not exist");
    consumerSurface_ = IConsumerSurface::Create("noname", false);
    if (consumerSurface_ == nullptr) {
      MEDIA_LOGE("create consumerSurface failed, return");
      return MSERR_INVALID_OPERATION;
    }
  }
  MEDIA_LOGI("consumerSurface surfaceID: %{public}s", std::to_string(consumerSurface_->GetUniqueId()).c_str());
  SurfaceParam param;
  param.surface = consumerSurface_.GetRefPtr();
  int32_t ret = builder_->Configure(videoSourceId_, param);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("set surface to videoSource failed");
  } else {
    MEDIA_LOGI("set surface to videoSource success");
  }
  return ret;
}

int32_t RecorderEngineGstImpl::BuildPipeline()
{
  // pipeline_ is assigned only after a successful build, so a failure leaves it null and Prepare
  // can be tried again.
  pipeline_ = nullptr;
  std::shared_ptr<RecorderPipeline> pipeline;
  int32_t ret = builder_->Build(pipeline);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  pipeline_ = pipeline;
  ctrler_->SetPipeline(pipeline_);
  return MSERR_OK;
}

int32_t RecorderEngineGstImpl::Start()
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(ctrler_ != nullptr, MSERR_INVALID_OPERATION);
  return ctrler_->Start();
}

int32_t RecorderEngineGstImpl::Pause()
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(ctrler_ != nullptr, MSERR_INVALID_OPERATION);
  return ctrler_->Pause();
}

int32_t RecorderEngineGstImpl::Resume()
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(ctrler_ != nullptr, MSERR_INVALID_OPERATION);
  return ctrler_->Resume();
}

int32_t RecorderEngineGstImpl::Stop(bool isDrainAll)
{
  std::lock_guard<std::mutex> lock(mutex_);
  return StopPipeline(isDrainAll);
}

// Stop calls this with mutex_ held; the destructor calls it without the lock.
int32_t RecorderEngineGstImpl::StopPipeline(bool isDrainAll)
{
  // Without sources there is no session to end, so repeating a stop succeeds and does nothing.
  if (allSources_.empty()) {
    return MSERR_OK;
  }
  int32_t ret = MSERR_OK;
  if (ctrler_ != nullptr) {
    // The result is kept and returned at the end, but a failure does not cut the cleanup short.
    ret = ctrler_->Stop(isDrainAll);
    (void)ctrler_->Reset();
  }
  pipeline_ = nullptr;
  if (builder_ != nullptr) {
    builder_->Reset();
  }
  // Zeroed counters free both slots, and the next sources receive the handles 0x100 and 0x200
  // again.
  sourceCount_[kVideo] = 0;
  sourceCount_[kAudio] = 0;
  allSources_.clear();
  videoSourceId_ = -1;
  return ret;
}

// Stop takes and releases mutex_ itself, so it must be called before the lock below; the mutex is
// not recursive. Its result is discarded and Reset reports success.
int32_t RecorderEngineGstImpl::Reset()
{
  (void)Stop(false);
  std::lock_guard<std::mutex> lock(mutex_);
  consumerSurface_ = nullptr;
  return MSERR_OK;
}

// Acts on the built pipeline, whereas Configure feeds the builder before the build. Without a
// pipeline it returns MSERR_INVALID_STATE.
int32_t RecorderEngineGstImpl::SetParameter(int32_t sourceId, const RecorderParam& recParam)
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (sourceId != 0 && allSources_.count(sourceId) == 0) {
    MEDIA_LOGE("invalid sourceId: 0x%{public}x", sourceId);
    return MSERR_INVALID_OPERATION;
  }
  if (pipeline_ == nullptr) {
    MEDIA_LOGE("Pipeline is nullptr");
    return MSERR_INVALID_STATE;
  }
  if (!CheckParamType(sourceId, recParam)) {
    return MSERR_INVALID_VAL;
  }
  return pipeline_->SetParameter(sourceId, recParam);
}

int32_t RecorderEngineGstImpl::GetCurrentCapturerChangeInfo(AudioRecorderChangeInfo& changeInfo)
{
  (void)changeInfo;
  return 0;
}

int32_t RecorderEngineGstImpl::GetMaxAmplitude()
{
  return 0;
}

int32_t RecorderEngineGstImpl::GetAvailableEncoder(std::vector<EncoderCapabilityData>& encoderInfo)
{
  (void)encoderInfo;
  return 0;
}

}  // namespace Media
}  // namespace MIVO
