// AudioCapture over the platform audio capturer: a capture thread reads
// blocks into a queue of at most 100; GetBuffer hands them out with the
// pauses taken out of their timestamps, each block starting where the one
// before ended unless samples were lost.
#ifndef MIVO_MEDIA_AUDIO_CAPTURE_AS_IMPL_H
#define MIVO_MEDIA_AUDIO_CAPTURE_AS_IMPL_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "audio_capture.h"
#include "audio_capturer.h"

namespace MIVO {
namespace Media {

struct AudioCacheCtrl {
    std::mutex captureMutex_;
    // A block was queued, the loop failed, the queue is full, or a stop.
    std::condition_variable captureCond_;
    std::condition_variable pauseCond_;
    // The taker removed a block, or the capture is ending.
    std::condition_variable notFullCond_;
    std::deque<std::shared_ptr<AudioBuffer>> captureQueue_;
    int64_t lastTimeStamp_ = 0;
    // 1: no pause has begun.
    int64_t pausedTime_ = 1;
    int64_t resumeTime_ = 0;
    // Written by the application thread, read by the capture thread.
    std::atomic<uint32_t> pausedCount_{0};
    uint64_t persistTime_ = 0;
    uint64_t totalPauseTime_ = 0;
    // Where the next block handed out starts; valid once one was.
    uint64_t nextTimestamp_ = 0;
    bool handedOut_ = false;
    // GetBuffer calls inside; the block is not destroyed while one is.
    uint32_t takers_ = 0;
};

class __attribute__((visibility("default"))) AudioCaptureAsImpl : public AudioCapture {
public:
    static constexpr size_t MAXIMUM_BUFFER_SIZE = 100000;
    static constexpr size_t MAX_QUEUE_SIZE = 100;
    // A block whose capture time is later than the end of the one before by
    // more than this follows lost samples: it starts a discontinuity.
    static constexpr uint64_t DISCONT_THRESHOLD_NS = 40000000;

    AudioCaptureAsImpl();
    ~AudioCaptureAsImpl() override;
    AudioCaptureAsImpl(const AudioCaptureAsImpl&) = delete;
    AudioCaptureAsImpl& operator=(const AudioCaptureAsImpl&) = delete;

    int32_t SetCaptureParameter(uint32_t bitrate, uint32_t channels, uint32_t sampleRate, AudioSourceType sourceType,
                                const AppInfo& appInfo) override;
    bool IsSupportedCaptureParameter(uint32_t bitrate, uint32_t channels, uint32_t sampleRate) override;
    int32_t GetCaptureParameter(uint32_t& bitrate, uint32_t& channels, uint32_t& sampleRate) override;
    int32_t GetSegmentInfo(uint64_t& timestamp) override;
    int32_t StartAudioCapture() override;
    int32_t StopAudioCapture() override;
    int32_t PauseAudioCapture() override;
    int32_t ResumeAudioCapture() override;
    std::shared_ptr<AudioBuffer> GetBuffer() override;
    int32_t WakeUpAudioThreads() override;

private:
    bool CheckAndGetCaptureParameter(uint32_t channels, uint32_t sampleRate,
                                     AudioStandard::AudioCapturerParams& params);
    bool CheckAndGetCaptureOptions(uint32_t channels, uint32_t sampleRate,
                                   AudioStandard::AudioCapturerOptions& options);
    int32_t CreateByOptionAndAppinfo(uint32_t channels, uint32_t sampleRate, AudioSourceType sourceType,
                                     const AudioStandard::AppInfo& appInfo);
    void GetAudioCaptureBuffer();
    int32_t AudioCaptureLoop();
    std::shared_ptr<AudioBuffer> GetSegmentData();
    void EmptyCaptureQueue();
    void SignalPause();

    std::unique_ptr<AudioStandard::AudioCapturer> audioCapturer_;
    size_t bufferSize_ = 0;
    uint64_t bufferDurationNs_ = 0;
    std::unique_ptr<AudioCacheCtrl> audioCacheCtrl_;
    std::unique_ptr<std::thread> captureThread_;
    std::mutex pauseMutex_;
    std::atomic<int32_t> curState_{0};
    std::atomic<bool> captureLoopErr_{false};
    uint64_t lastInputTime_ = 0;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_AUDIO_CAPTURE_AS_IMPL_H
