#include "audio_capture_as_impl.h"

#include <sys/prctl.h>

#include <algorithm>
#include <cinttypes>
#include <vector>

#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AudioCaptureAsImpl");
constexpr uint64_t kNsPerSecond = 1000000000ULL;
constexpr uint32_t kBytesPerSample = 2;
constexpr int32_t kStateIdle = 0;
constexpr int32_t kStateCapturing = 1;
constexpr int32_t kStatePaused = 2;
constexpr int32_t kStateResumed = 3;
constexpr int32_t kStateStopping = 4;
}  // namespace

namespace MIVO {
namespace Media {

using namespace AudioStandard;

AudioCaptureAsImpl::AudioCaptureAsImpl() = default;

AudioCaptureAsImpl::~AudioCaptureAsImpl()
{
    if (captureThread_ != nullptr && audioCacheCtrl_ != nullptr && captureThread_->joinable()) {
        MEDIA_LOGE("Clear thread resources");
        curState_.store(kStateIdle);
        SignalPause();
        {
            std::lock_guard<std::mutex> lock(audioCacheCtrl_->captureMutex_);
            audioCacheCtrl_->notFullCond_.notify_all();
        }
        captureThread_->join();
        captureThread_ = nullptr;
    }
    if (audioCapturer_ != nullptr) {
        (void)audioCapturer_->Release();
        audioCapturer_ = nullptr;
    }
    if (audioCacheCtrl_ != nullptr) {
        std::lock_guard<std::mutex> lock(audioCacheCtrl_->captureMutex_);
        EmptyCaptureQueue();
    }
    audioCacheCtrl_ = nullptr;
}

// The pause condition is signalled under its mutex: the capture thread
// tests the state and waits under it, so no wake-up falls in between.
void AudioCaptureAsImpl::SignalPause()
{
    if (audioCacheCtrl_ == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(pauseMutex_);
    audioCacheCtrl_->pauseCond_.notify_all();
}

bool AudioCaptureAsImpl::CheckAndGetCaptureParameter(uint32_t channels, uint32_t sampleRate,
                                                     AudioCapturerParams& params)
{
    std::vector<AudioSamplingRate> supportedSampleList = AudioCapturer::GetSupportedSamplingRates();
    MEDIA_CHECK_AND_RETURN_RET(supportedSampleList.size() > 0, false);
    bool isValidSampleRate = false;
    for (auto iter = supportedSampleList.cbegin(); iter != supportedSampleList.cend(); ++iter) {
        MEDIA_CHECK_AND_RETURN_RET(static_cast<int32_t>(*iter) > 0, false);
        if (static_cast<uint32_t>(*iter) >= sampleRate) {
            params.samplingRate = *iter;
            isValidSampleRate = true;
            break;
        }
    }
    MEDIA_CHECK_AND_RETURN_RET(isValidSampleRate, false);
    std::vector<AudioChannel> supportedChannelsList = AudioCapturer::GetSupportedChannels();
    MEDIA_CHECK_AND_RETURN_RET(supportedChannelsList.size() > 0, false);
    bool isValidChannels = false;
    for (auto iter = supportedChannelsList.cbegin(); iter != supportedChannelsList.cend(); ++iter) {
        MEDIA_CHECK_AND_RETURN_RET(static_cast<int32_t>(*iter) > 0, false);
        if (static_cast<uint32_t>(*iter) == channels) {
            params.audioChannel = *iter;
            isValidChannels = true;
            break;
        }
    }
    MEDIA_CHECK_AND_RETURN_RET(isValidChannels, false);
    return true;
}

bool AudioCaptureAsImpl::CheckAndGetCaptureOptions(uint32_t channels, uint32_t sampleRate,
                                                   AudioCapturerOptions& options)
{
    AudioCapturerParams params;
    if (!CheckAndGetCaptureParameter(channels, sampleRate, params)) {
        return false;
    }
    options.streamInfo.samplingRate = params.samplingRate;
    options.streamInfo.channels = params.audioChannel;
    return true;
}

int32_t AudioCaptureAsImpl::CreateByOptionAndAppinfo(uint32_t channels, uint32_t sampleRate,
                                                     AudioSourceType sourceType, const AudioStandard::AppInfo& appInfo)
{
    bool inner = sourceType == AUDIO_INNER;
    AudioCapturerOptions options;
    options.capturerInfo.sourceType = SOURCE_TYPE_INVALID;
    if (!CheckAndGetCaptureOptions(channels, sampleRate, options)) {
        if (inner) {
            MEDIA_LOGE("unsupport inner audio params");
        } else {
            MEDIA_LOGE("unsupport voice_call audio params");
        }
        return MSERR_UNSUPPORTED_AUDIO_PARAMS;
    }
    options.streamInfo.encoding = ENCODING_PCM;
    options.streamInfo.format = SAMPLE_S16LE;
    options.capturerInfo.sourceType = inner ? SOURCE_TYPE_PLAYBACK_CAPTURE : SOURCE_TYPE_VOICE_CALL;
    MEDIA_LOGD("SetCaptureParameterOptions out, channels:%{public}d, sampleRate:%{public}d",
               static_cast<int32_t>(options.streamInfo.channels), static_cast<int32_t>(options.streamInfo.samplingRate));
    audioCapturer_ = AudioCapturer::Create(options, appInfo);
    if (audioCapturer_ == nullptr) {
        if (inner) {
            MEDIA_LOGE("create audio capturer inner failed");
        } else {
            MEDIA_LOGE("create audio capturer voice_call failed");
        }
        return MSERR_NO_MEMORY;
    }
    return MSERR_OK;
}

int32_t AudioCaptureAsImpl::SetCaptureParameter(uint32_t bitrate, uint32_t channels, uint32_t sampleRate,
                                                AudioSourceType sourceType, const AppInfo& appInfo)
{
    (void)bitrate;
    if (audioCapturer_ == nullptr) {
        AudioStandard::AppInfo platformAppInfo;
        platformAppInfo.appUid = appInfo.appUid;
        platformAppInfo.appTokenId = appInfo.appTokenId;
        platformAppInfo.appPid = appInfo.appPid;
        platformAppInfo.appFullTokenId = appInfo.appFullTokenId;
        if (sourceType == AUDIO_SOURCE_TYPE_DEFAULT || sourceType == AUDIO_MIC) {
            AudioCapturerParams params;
            if (!CheckAndGetCaptureParameter(channels, sampleRate, params)) {
                MEDIA_LOGE("unsupport audio params");
                return MSERR_UNSUPPORTED_AUDIO_PARAMS;
            }
            params.audioSampleFormat = SAMPLE_S16LE;
            params.audioEncoding = ENCODING_PCM;
            MEDIA_LOGD("SetCaptureParameter out, channels:%{public}d, sampleRate:%{public}d",
                       static_cast<int32_t>(params.audioChannel), static_cast<int32_t>(params.samplingRate));
            audioCapturer_ = AudioCapturer::Create(STREAM_MUSIC, platformAppInfo);
            if (audioCapturer_ == nullptr) {
                MEDIA_LOGE("create audio capturer failed");
                return MSERR_NO_MEMORY;
            }
            MEDIA_CHECK_AND_RETURN_RET(audioCapturer_->SetParams(params) == AudioStandard::SUCCESS, MSERR_UNKNOWN);
        } else if (sourceType == AUDIO_INNER || sourceType == AUDIO_SOURCE_TYPE_VOICE_CALL) {
            int32_t ret = CreateByOptionAndAppinfo(channels, sampleRate, sourceType, platformAppInfo);
            if (ret != MSERR_OK) {
                return ret;
            }
        } else {
            MEDIA_LOGE("Set sourceType invaild");
            return MSERR_INVALID_OPERATION;
        }
    }
    if (audioCacheCtrl_ != nullptr) {
        std::lock_guard<std::mutex> lock(audioCacheCtrl_->captureMutex_);
        EmptyCaptureQueue();
    }
    audioCacheCtrl_ = std::make_unique<AudioCacheCtrl>();
    if (audioCacheCtrl_ == nullptr) {
        MEDIA_LOGE("create audio cache ctrl failed");
        return MSERR_NO_MEMORY;
    }
    MEDIA_CHECK_AND_RETURN_RET(audioCapturer_->GetBufferSize(bufferSize_) == AudioStandard::SUCCESS, MSERR_UNKNOWN);
    MEDIA_LOGD("audio buffer size is: %{public}zu", bufferSize_);
    if (bufferSize_ >= MAXIMUM_BUFFER_SIZE) {
        MEDIA_LOGE("audio buffer size too long");
        return MSERR_UNKNOWN;
    }
    return MSERR_OK;
}

bool AudioCaptureAsImpl::IsSupportedCaptureParameter(uint32_t bitrate, uint32_t channels, uint32_t sampleRate)
{
    (void)bitrate;
    AudioCapturerParams params;
    if (!CheckAndGetCaptureParameter(channels, sampleRate, params)) {
        MEDIA_LOGE("unsupport audio params");
        return false;
    }
    return true;
}

int32_t AudioCaptureAsImpl::GetCaptureParameter(uint32_t& bitrate, uint32_t& channels, uint32_t& sampleRate)
{
    (void)bitrate;
    MEDIA_LOGD("GetCaptureParameter");
    MEDIA_CHECK_AND_RETURN_RET(audioCapturer_ != nullptr, MSERR_INVALID_OPERATION);
    AudioCapturerParams params;
    MEDIA_CHECK_AND_RETURN_RET(audioCapturer_->GetParams(params) == AudioStandard::SUCCESS, MSERR_UNKNOWN);
    channels = params.audioChannel;
    sampleRate = static_cast<uint32_t>(params.samplingRate);
    MEDIA_LOGD("get channels:%{public}u, sampleRate:%{public}u from audio server", channels, sampleRate);
    MEDIA_CHECK_AND_RETURN_RET(bufferSize_ > 0 && channels > 0 && sampleRate > 0, MSERR_UNKNOWN);
    uint32_t bytesPerSecond = channels * sampleRate * kBytesPerSample;
    bufferDurationNs_ = (static_cast<uint64_t>(bufferSize_) * kNsPerSecond) / bytesPerSecond;
    MEDIA_LOGD("audio frame duration is (%{public}" PRIu64 ") ns", bufferDurationNs_);
    return MSERR_OK;
}

int32_t AudioCaptureAsImpl::GetSegmentInfo(uint64_t& timestamp)
{
    MEDIA_CHECK_AND_RETURN_RET(audioCapturer_ != nullptr, MSERR_INVALID_OPERATION);
    Timestamp timeStamp;
    if (!audioCapturer_->GetAudioTime(timeStamp, Timestamp::MONOTONIC)) {
        MEDIA_LOGE("failed to GetAudioTime");
        return MSERR_UNKNOWN;
    }
    MEDIA_CHECK_AND_RETURN_RET(timeStamp.time.tv_nsec >= 0 && timeStamp.time.tv_sec >= 0, MSERR_UNKNOWN);
    uint64_t seconds = static_cast<uint64_t>(timeStamp.time.tv_sec);
    uint64_t nanoseconds = static_cast<uint64_t>(timeStamp.time.tv_nsec);
    if (seconds >= (UINT64_MAX - nanoseconds) / kNsPerSecond) {
        MEDIA_LOGW("audio frame pts too long, this shouldn't happen");
    }
    timestamp = seconds * kNsPerSecond + nanoseconds;
    MEDIA_LOGD("timestamp from audioCapturer: %{public}" PRIu64, timestamp);
    MEDIA_LOGD("audioCapturer timestamp has increased: %{public}" PRIu64, timestamp - lastInputTime_);
    lastInputTime_ = timestamp;
    return MSERR_OK;
}

std::shared_ptr<AudioBuffer> AudioCaptureAsImpl::GetSegmentData()
{
    MEDIA_CHECK_AND_RETURN_RET(audioCapturer_ != nullptr, nullptr);
    MEDIA_CHECK_AND_RETURN_RET(bufferSize_ > 0 && bufferSize_ < MAXIMUM_BUFFER_SIZE, nullptr);
    auto tempBuffer = std::make_shared<AudioBuffer>();
    tempBuffer->gstBuffer = gst_buffer_new_allocate(nullptr, bufferSize_, nullptr);
    MEDIA_CHECK_AND_RETURN_RET(tempBuffer->gstBuffer != nullptr, nullptr);
    GstMapInfo map = GST_MAP_INFO_INIT;
    if (!gst_buffer_map(tempBuffer->gstBuffer, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(tempBuffer->gstBuffer);
        return nullptr;
    }
    int32_t bytesRead = audioCapturer_->Read(*map.data, map.size, true);
    gst_buffer_unmap(tempBuffer->gstBuffer, &map);
    if (bytesRead <= 0) {
        gst_buffer_unref(tempBuffer->gstBuffer);
        MEDIA_LOGE("audioCapturer read size %{public}d!", bytesRead);
        return nullptr;
    }
    return tempBuffer;
}

int32_t AudioCaptureAsImpl::AudioCaptureLoop()
{
    if (audioCacheCtrl_ == nullptr) {
        MEDIA_LOGE("audioCacheCtrl_ is nullptr!");
        return MSERR_UNKNOWN;
    }
    auto capturing = [this] {
        int32_t state = curState_.load();
        return state == kStateCapturing || state == kStateResumed;
    };
    while (capturing()) {
        {
            std::unique_lock<std::mutex> lock(audioCacheCtrl_->captureMutex_);
            if (audioCacheCtrl_->captureQueue_.size() >= MAX_QUEUE_SIZE) {
                // Full: sleep until the taker removes a block or the capture
                // ends, rather than testing the queue in a loop.
                audioCacheCtrl_->captureCond_.notify_all();
                audioCacheCtrl_->notFullCond_.wait(lock, [&] {
                    return audioCacheCtrl_->captureQueue_.size() < MAX_QUEUE_SIZE || !capturing();
                });
                continue;
            }
        }
        std::shared_ptr<AudioBuffer> tempBuffer = GetSegmentData();
        if (tempBuffer == nullptr) {
            MEDIA_LOGE("tempBuffer is nullptr!");
            return MSERR_UNKNOWN;
        }
        uint64_t timestamp = 0;
        if (GetSegmentInfo(timestamp) != MSERR_OK) {
            gst_buffer_unref(tempBuffer->gstBuffer);
            MEDIA_LOGD("failed to  GetSegmentInfo!");
            return MSERR_UNKNOWN;
        }
        tempBuffer->timestamp = timestamp;
        tempBuffer->duration = bufferDurationNs_;
        tempBuffer->dataSize = static_cast<uint32_t>(bufferSize_);
        std::lock_guard<std::mutex> lock(audioCacheCtrl_->captureMutex_);
        audioCacheCtrl_->captureQueue_.push_back(tempBuffer);
        MEDIA_LOGD("audio cache queue size is %{public}zu", audioCacheCtrl_->captureQueue_.size());
        audioCacheCtrl_->captureCond_.notify_all();
    }
    return MSERR_OK;
}

void AudioCaptureAsImpl::GetAudioCaptureBuffer()
{
    MEDIA_LOGD("GetAudioCaptureBuffer");
    if (audioCacheCtrl_ == nullptr) {
        MEDIA_LOGE("audioCacheCtrl_ is nullptr!");
        return;
    }
    (void)prctl(PR_SET_NAME, "AudioCapture");
    while (true) {
        {
            std::unique_lock<std::mutex> lock(pauseMutex_);
            audioCacheCtrl_->pauseCond_.wait(lock, [this] { return curState_.load() != kStatePaused; });
        }
        int32_t state = curState_.load();
        if (state == kStateStopping || state == kStateIdle) {
            MEDIA_LOGD("exit GetAudioCaptureBuffer!");
            return;
        }
        uint32_t pauses = audioCacheCtrl_->pausedCount_.load();
        int32_t ret = AudioCaptureLoop();
        state = curState_.load();
        // A read that a pause cut short is no failure, even when the resume
        // came before this thread saw the pause.
        bool pausedMeanwhile = audioCacheCtrl_->pausedCount_.load() != pauses;
        if (ret != MSERR_OK && !pausedMeanwhile && (state == kStateCapturing || state == kStateResumed)) {
            captureLoopErr_.store(true);
            {
                std::lock_guard<std::mutex> lock(audioCacheCtrl_->captureMutex_);
                audioCacheCtrl_->captureCond_.notify_all();
            }
            MEDIA_LOGE("failed to AudioCaptureLoop");
            return;
        }
    }
}

int32_t AudioCaptureAsImpl::StartAudioCapture()
{
    MEDIA_LOGD("StartAudioCapture");
    MEDIA_CHECK_AND_RETURN_RET(audioCapturer_ != nullptr, MSERR_INVALID_OPERATION);
    MEDIA_CHECK_AND_RETURN_RET(audioCapturer_->Start(), MSERR_UNKNOWN);
    curState_.store(kStateCapturing);
    captureThread_ = std::make_unique<std::thread>(&AudioCaptureAsImpl::GetAudioCaptureBuffer, this);
    if (captureThread_ == nullptr) {
        MEDIA_LOGE("create audio cache thread failed");
        return MSERR_INVALID_OPERATION;
    }
    return MSERR_OK;
}

int32_t AudioCaptureAsImpl::StopAudioCapture()
{
    MEDIA_LOGD("StopAudioCapture");
    if (audioCacheCtrl_ == nullptr) {
        MEDIA_LOGE("audioCacheCtrl_ is nullptr!");
        return MSERR_UNKNOWN;
    }
    curState_.store(kStateStopping);
    if (captureThread_ != nullptr && captureThread_->joinable()) {
        SignalPause();
        {
            std::lock_guard<std::mutex> lock(audioCacheCtrl_->captureMutex_);
            audioCacheCtrl_->notFullCond_.notify_all();
        }
        // A read in progress ends when the capturer stops; until then the
        // thread finishes its current block.
        captureThread_->join();
        captureThread_ = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(audioCacheCtrl_->captureMutex_);
        audioCacheCtrl_->captureCond_.notify_all();
    }
    MEDIA_CHECK_AND_RETURN_RET(audioCapturer_ != nullptr, MSERR_INVALID_OPERATION);
    if (audioCapturer_->GetStatus() == CAPTURER_RUNNING) {
        MEDIA_CHECK_AND_RETURN_RET(audioCapturer_->Stop(), MSERR_UNKNOWN);
    }
    if (audioCapturer_->GetStatus() != CAPTURER_RELEASED) {
        MEDIA_CHECK_AND_RETURN_RET(audioCapturer_->Release(), MSERR_UNKNOWN);
    }
    {
        // A taker woken by the stop leaves before the block goes.
        std::unique_lock<std::mutex> lock(audioCacheCtrl_->captureMutex_);
        audioCacheCtrl_->captureCond_.wait(lock, [this] { return audioCacheCtrl_->takers_ == 0; });
        EmptyCaptureQueue();
    }
    audioCapturer_ = nullptr;
    audioCacheCtrl_ = nullptr;
    curState_.store(kStateIdle);
    MEDIA_LOGD("exit StopAudioCapture");
    return MSERR_OK;
}

int32_t AudioCaptureAsImpl::PauseAudioCapture()
{
    MEDIA_LOGD("PauseAudioCapture");
    if (audioCacheCtrl_ == nullptr) {
        MEDIA_LOGE("audioCacheCtrl_ is nullptr!");
        return MSERR_UNKNOWN;
    }
    curState_.store(kStatePaused);
    audioCacheCtrl_->pausedCount_++;
    {
        std::lock_guard<std::mutex> lock(audioCacheCtrl_->captureMutex_);
        audioCacheCtrl_->notFullCond_.notify_all();
    }
    MEDIA_CHECK_AND_RETURN_RET(audioCapturer_ != nullptr, MSERR_INVALID_OPERATION);
    if (audioCapturer_->GetStatus() == CAPTURER_RUNNING) {
        MEDIA_CHECK_AND_RETURN_RET(audioCapturer_->Stop(), MSERR_UNKNOWN);
    }
    MEDIA_LOGD("exit PauseAudioCapture");
    return MSERR_OK;
}

int32_t AudioCaptureAsImpl::ResumeAudioCapture()
{
    MEDIA_LOGD("ResumeAudioCapture");
    MEDIA_CHECK_AND_RETURN_RET(audioCapturer_ != nullptr, MSERR_INVALID_OPERATION);
    MEDIA_CHECK_AND_RETURN_RET(audioCapturer_->Start(), MSERR_UNKNOWN);
    if (audioCacheCtrl_ == nullptr) {
        MEDIA_LOGE("audioCacheCtrl_ is nullptr!");
        return MSERR_UNKNOWN;
    }
    curState_.store(kStateResumed);
    SignalPause();
    MEDIA_LOGD("exit ResumeAudioCapture");
    return MSERR_OK;
}

int32_t AudioCaptureAsImpl::WakeUpAudioThreads()
{
    MEDIA_LOGD("wake up threads when paused state");
    MEDIA_CHECK_AND_RETURN_RET(audioCapturer_ != nullptr, MSERR_INVALID_OPERATION);
    if (audioCacheCtrl_ == nullptr) {
        MEDIA_LOGE("audioCacheCtrl_ is nullptr!");
        return MSERR_UNKNOWN;
    }
    curState_.store(kStateStopping);
    SignalPause();
    std::lock_guard<std::mutex> lock(audioCacheCtrl_->captureMutex_);
    audioCacheCtrl_->captureCond_.notify_all();
    audioCacheCtrl_->notFullCond_.notify_all();
    return MSERR_OK;
}

std::shared_ptr<AudioBuffer> AudioCaptureAsImpl::GetBuffer()
{
    if (audioCacheCtrl_ == nullptr) {
        MEDIA_LOGE("audioCacheCtrl_ is nullptr!");
        return nullptr;
    }
    AudioCacheCtrl& ctrl = *audioCacheCtrl_;
    std::unique_lock<std::mutex> lock(ctrl.captureMutex_);
    struct TakerGuard {
        AudioCacheCtrl& ctrl;
        explicit TakerGuard(AudioCacheCtrl& c) : ctrl(c) { ctrl.takers_++; }
        ~TakerGuard()
        {
            ctrl.takers_--;
            ctrl.captureCond_.notify_all();
        }
    } taker(ctrl);
    if (curState_.load() == kStateResumed && ctrl.pausedTime_ == 1) {
        // Nothing was taken during the pause: what was captured before and
        // during it is stale.
        EmptyCaptureQueue();
    }
    ctrl.captureCond_.wait(lock, [&] {
        return !ctrl.captureQueue_.empty() || curState_.load() == kStateStopping || captureLoopErr_.load();
    });
    if (curState_.load() == kStateStopping) {
        return nullptr;
    }
    MEDIA_CHECK_AND_RETURN_RET((ctrl.captureQueue_.size() > 0) || (!captureLoopErr_.load()), nullptr);
    std::shared_ptr<AudioBuffer> bufferOut = ctrl.captureQueue_.front();
    ctrl.captureQueue_.pop_front();
    ctrl.notFullCond_.notify_all();
    int32_t state = curState_.load();
    if (state == kStatePaused) {
        ctrl.pausedTime_ = static_cast<int64_t>(bufferOut->timestamp);
        MEDIA_LOGD("audio pause timestamp %{public}" PRIu64, static_cast<uint64_t>(ctrl.pausedTime_));
        EmptyCaptureQueue();
    }
    if (state == kStateResumed) {
        curState_.store(kStateCapturing);
        if (ctrl.pausedTime_ == 1) {
            ctrl.pausedTime_ = ctrl.lastTimeStamp_;
            MEDIA_LOGD("audio pause timestamp %{public}" PRIu64, static_cast<uint64_t>(ctrl.pausedTime_));
        }
        ctrl.resumeTime_ = static_cast<int64_t>(bufferOut->timestamp);
        MEDIA_LOGD("audio resume timestamp %{public}" PRIu64, static_cast<uint64_t>(ctrl.resumeTime_));
        if (ctrl.resumeTime_ >= ctrl.pausedTime_) {
            ctrl.persistTime_ = static_cast<uint64_t>(static_cast<double>(ctrl.resumeTime_ - ctrl.pausedTime_));
        } else {
            // A capturer clock that went back has no pause length.
            MEDIA_LOGW("audio resume timestamp is before the pause");
            ctrl.persistTime_ = 0;
        }
        if (ctrl.persistTime_ >= bufferDurationNs_) {
            ctrl.persistTime_ -= bufferDurationNs_;
        }
        ctrl.pausedTime_ = 1;
        ctrl.totalPauseTime_ += ctrl.persistTime_;
        MEDIA_LOGD("audio has %{public}d times pause, total PauseTime: %{public}" PRIu64,
                   static_cast<int32_t>(ctrl.pausedCount_.load()), ctrl.totalPauseTime_);
    }
    ctrl.lastTimeStamp_ = static_cast<int64_t>(bufferOut->timestamp);
    uint64_t raw = static_cast<uint64_t>(ctrl.lastTimeStamp_);
    // Never below 0: a clock that went back must not wrap the timestamp.
    uint64_t timestamp = raw >= ctrl.totalPauseTime_ ? raw - ctrl.totalPauseTime_ : 0;
    // The blocks are one stream of samples: each starts where the one before
    // ended. A capture time a little later is a late read, an earlier one
    // would put the block back in time (encoders and muxers need monotonic
    // times); only lost samples move the stream on, as a discontinuity.
    if (ctrl.handedOut_) {
        if (timestamp > ctrl.nextTimestamp_ && timestamp - ctrl.nextTimestamp_ > DISCONT_THRESHOLD_NS) {
            MEDIA_LOGW("audio capture gap of %{public}" PRIu64 " ns, discontinuity",
                       timestamp - ctrl.nextTimestamp_);
            GST_BUFFER_FLAG_SET(bufferOut->gstBuffer, GST_BUFFER_FLAG_DISCONT);
        } else {
            timestamp = ctrl.nextTimestamp_;
        }
    }
    ctrl.handedOut_ = true;
    ctrl.nextTimestamp_ = timestamp + std::min(bufferOut->duration, UINT64_MAX - timestamp);
    bufferOut->timestamp = timestamp;
    return bufferOut;
}

void AudioCaptureAsImpl::EmptyCaptureQueue()
{
    if (audioCacheCtrl_ == nullptr) {
        MEDIA_LOGE("audioCacheCtrl_ is nullptr!");
        return;
    }
    auto& queue = audioCacheCtrl_->captureQueue_;
    MEDIA_LOGD("%{public}zu audio buffer has been dropped", queue.size());
    while (!queue.empty()) {
        auto block = queue.front();
        queue.pop_front();
        if (block != nullptr && block->gstBuffer != nullptr) {
            gst_buffer_unref(block->gstBuffer);
        }
    }
    audioCacheCtrl_->notFullCond_.notify_all();
}

std::unique_ptr<AudioCapture> AudioCaptureFactory::CreateAudioCapture(AudioStandard::AudioStreamType streamType)
{
    (void)streamType;
    return std::make_unique<AudioCaptureAsImpl>();
}

}  // namespace Media
}  // namespace MIVO
