// Audio output: a renderer takes interleaved PCM and plays it at its
// sample rate; the platform may interrupt it (suspend) and give it back
// (resume).
#ifndef MIVO_PEXA_AUDIO_RENDERER_ADAPTER_H
#define MIVO_PEXA_AUDIO_RENDERER_ADAPTER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace MIVO {
namespace Pexa {

enum AudioAdapterCode : int32_t {
    AUDIO_OK = 0,
    AUDIO_ERROR = -1,
};

enum AudioAdapterSampleFormat : int32_t {
    SAMPLE_U8 = 0,
    SAMPLE_S16LE = 1,
};

enum AudioAdapterEncodingType : int32_t {
    ENCODING_PCM = 0,
};

// Content 2 with usage 1 is media playback; content 1 with usage 2 voice
// communication.
struct AudioAdapterRendererOptions {
    int32_t samplingRate = 48000;
    int32_t encoding = ENCODING_PCM;
    int32_t format = SAMPLE_S16LE;
    int32_t channels = 2;
    int32_t contentType = 2;
    int32_t streamUsage = 1;
    int32_t rendererFlags = 0;
};

// Called on the renderer's sink thread.
class AudioRendererCallbackAdapter {
public:
    virtual ~AudioRendererCallbackAdapter() = default;
    // The platform stopped the renderer; writes fail until OnResume.
    virtual void OnSuspend() = 0;
    // The platform runs the renderer again.
    virtual void OnResume() = 0;
};

// Owned by the caller.
class AudioRendererAdapter {
public:
    virtual ~AudioRendererAdapter() = default;
    // AUDIO_OK, or AUDIO_ERROR for options it cannot play.
    virtual int32_t Create(const AudioAdapterRendererOptions& options, std::string cachePath = std::string()) = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual bool Release() = 0;
    // Blocks while the renderer's buffer is full; the bytes taken (whole
    // frames), or 0 and less when the renderer is not running.
    virtual int32_t Write(uint8_t* buffer, size_t bufferSize) = 0;
    // Microseconds of written audio not yet played.
    virtual int32_t GetLatency(uint64_t& latency) = 0;
    // 0.0 to 1.0.
    virtual int32_t SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    virtual int32_t SetAudioRendererCallback(const std::shared_ptr<AudioRendererCallbackAdapter>& callback) = 0;
    // An exclusive renderer interrupts the process's other renderers each
    // time it starts.
    virtual void SetInterruptMode(bool audioExclusive) = 0;
    virtual bool IsRendererStateRunning() = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_AUDIO_RENDERER_ADAPTER_H
