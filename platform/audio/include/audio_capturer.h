// Audio capturer: records signed 16-bit PCM. The stand-in captures a sine
// (1 kHz, or MIVO_AUDIO_CAPTURE_FREQ Hz) or, when MIVO_AUDIO_CAPTURE_WAV
// names one, the samples of a WAV file, looped; reads are paced by the
// monotonic clock, one 20 ms block at a time.
#ifndef MIVO_PLATFORM_AUDIO_CAPTURER_H
#define MIVO_PLATFORM_AUDIO_CAPTURER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio_info.h"

namespace MIVO {
namespace AudioStandard {

class AudioCapturer {
public:
    // A microphone capturer for the stream type; null when refused.
    static std::unique_ptr<AudioCapturer> Create(AudioStreamType audioStreamType, const AppInfo& appInfo);
    // A capturer configured from the options; null when refused or when
    // the options ask for what is not supported.
    static std::unique_ptr<AudioCapturer> Create(const AudioCapturerOptions& options, const AppInfo& appInfo);
    static std::vector<AudioSamplingRate> GetSupportedSamplingRates();
    static std::vector<AudioChannel> GetSupportedChannels();

    virtual ~AudioCapturer();

    virtual int32_t SetParams(const AudioCapturerParams params) = 0;
    virtual int32_t GetParams(AudioCapturerParams& params) const = 0;
    // Bytes of one 20 ms block.
    virtual int32_t GetBufferSize(size_t& bufferSize) const = 0;
    virtual bool Start() const = 0;
    virtual bool Stop() const = 0;
    virtual bool Release() const = 0;
    virtual CapturerState GetStatus() const = 0;
    // Bytes read, or a negative value; blocking waits until the next block
    // is due. A stop or release ends a waiting read with ERR_ILLEGAL_STATE.
    virtual int32_t Read(uint8_t& buffer, size_t userSize, bool isBlocking) const = 0;
    // The time now, counted from the first start (so base 0), for the
    // block just read; the time base argument is accepted and not used.
    virtual bool GetAudioTime(Timestamp& timestamp, Timestamp::Timestampbase base) const = 0;
};

}  // namespace AudioStandard
}  // namespace MIVO

#endif  // MIVO_PLATFORM_AUDIO_CAPTURER_H
