// The audio capture client as the audio capture source element sees it.
#ifndef MIVO_MEDIA_AUDIO_CAPTURE_H
#define MIVO_MEDIA_AUDIO_CAPTURE_H

#include <gst/gst.h>

#include <cstdint>
#include <memory>

#include "audio_info.h"

namespace MIVO {
namespace Media {

enum AudioSourceType : int32_t {
    AUDIO_SOURCE_TYPE_DEFAULT = 0,
    AUDIO_MIC = 1,
    AUDIO_INNER = 2,
    AUDIO_SOURCE_TYPE_VOICE_CALL = 4,
};

// One captured block.
struct AudioBuffer {
    // Capture time in ns; when handed out, reduced by the total pause time
    // and made to follow the block before (a discontinuity after lost samples).
    uint64_t timestamp = 0;
    // The block size the capturer reported, not the bytes actually read.
    uint32_t dataSize = 0;
    uint64_t duration = 0;
    // One reference, owned by the block until it is handed out; destroying
    // the block leaves it alone.
    GstBuffer* gstBuffer = nullptr;
};

class AudioCapture {
public:
    struct AppInfo {
        int32_t appUid = 0;
        uint32_t appTokenId = 0;
        int32_t appPid = 0;
        uint64_t appFullTokenId = 0;
    };

    virtual ~AudioCapture() = default;
    virtual int32_t SetCaptureParameter(uint32_t bitrate, uint32_t channels, uint32_t sampleRate,
                                        AudioSourceType sourceType, const AppInfo& appInfo) = 0;
    virtual bool IsSupportedCaptureParameter(uint32_t bitrate, uint32_t channels, uint32_t sampleRate) = 0;
    virtual int32_t GetCaptureParameter(uint32_t& bitrate, uint32_t& channels, uint32_t& sampleRate) = 0;
    // Capture time of the block just read, in ns.
    virtual int32_t GetSegmentInfo(uint64_t& timestamp) = 0;
    virtual int32_t StartAudioCapture() = 0;
    virtual int32_t StopAudioCapture() = 0;
    virtual int32_t PauseAudioCapture() = 0;
    virtual int32_t ResumeAudioCapture() = 0;
    // Waits for a block; null once stopping, woken up, or after the loop
    // failed and the queue ran dry.
    virtual std::shared_ptr<AudioBuffer> GetBuffer() = 0;
    virtual int32_t WakeUpAudioThreads() = 0;
};

class __attribute__((visibility("default"))) AudioCaptureFactory {
public:
    static std::unique_ptr<AudioCapture> CreateAudioCapture(AudioStandard::AudioStreamType streamType);
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_AUDIO_CAPTURE_H
