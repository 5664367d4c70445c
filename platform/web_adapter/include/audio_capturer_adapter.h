// Audio input: the capturer pushes buffers of interleaved PCM in real time;
// each is read through its descriptor and given back.
#ifndef MIVO_PEXA_AUDIO_CAPTURER_ADAPTER_H
#define MIVO_PEXA_AUDIO_CAPTURER_ADAPTER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio_renderer_adapter.h"

namespace MIVO {
namespace Pexa {

struct AudioAdapterCapturerOptions {
    int32_t samplingRate = 48000;
    int32_t encoding = ENCODING_PCM;
    int32_t format = SAMPLE_S16LE;
    int32_t channels = 2;
    int32_t sourceType = 7;  // voice communication
    int32_t capturerFlags = 0;
};

struct BufferDescAdapter {
    uint8_t* buffer = nullptr;
    size_t bufLength = 0;
    size_t dataLength = 0;
};

// Called on the capturer's thread once per buffer ready.
class AudioCapturerReadCallbackAdapter {
public:
    virtual ~AudioCapturerReadCallbackAdapter() = default;
    virtual void OnReadData(size_t length) = 0;
};

// Owned by the caller. The samples come from the WAV file named by
// MIVO_WEB_AUDIO_CAPTURE_FILE (looped; its rate, channels and 16-bit PCM
// must be the options'), else from a 440 Hz sine.
class AudioCapturerAdapter {
public:
    virtual ~AudioCapturerAdapter() = default;
    virtual int32_t Create(const AudioAdapterCapturerOptions& options, std::string cachePath = std::string()) = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual bool Release() = 0;
    virtual int32_t SetCapturerReadCallback(std::shared_ptr<AudioCapturerReadCallbackAdapter> callback) = 0;
    // The oldest buffer ready; AUDIO_ERROR when none is.
    virtual int32_t GetBufferDesc(BufferDescAdapter& bufferDesc) = 0;
    // Gives a buffer from GetBufferDesc back.
    virtual int32_t Enqueue(const BufferDescAdapter& bufferDesc) = 0;
    // Frames per buffer (10 ms).
    virtual int32_t GetFrameCount(uint32_t& frameCount) = 0;
    // Monotonic ns at which the first frame of the buffer last handed out
    // was captured.
    virtual int64_t GetAudioTime() = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_AUDIO_CAPTURER_ADAPTER_H
