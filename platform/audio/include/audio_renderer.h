// Audio renderer: plays signed 16-bit PCM. The stand-in writes what it
// plays to a WAV file per renderer in the directory MIVO_AUDIO_RENDER_DIR
// names (no file without it), paced by the monotonic clock; with
// MIVO_AUDIO_FAST=1 everything written counts as played at once.
#ifndef MIVO_PLATFORM_AUDIO_RENDERER_H
#define MIVO_PLATFORM_AUDIO_RENDERER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio_info.h"

namespace MIVO {
namespace AudioStandard {

class AudioRendererCallback {
public:
    virtual ~AudioRendererCallback() = default;
    virtual void OnInterrupt(const InterruptEvent& interruptEvent) = 0;
    virtual void OnStateChange(const RendererState state, const StateChangeCmdType cmdType) = 0;
};

class AudioRendererFirstFrameWritingCallback {
public:
    virtual ~AudioRendererFirstFrameWritingCallback() = default;
    virtual void OnFirstFrameWriting(uint64_t latency) = 0;
};

class AudioRendererOutputDeviceChangeCallback {
public:
    virtual ~AudioRendererOutputDeviceChangeCallback() = default;
    virtual void OnOutputDeviceChange(const DeviceInfo& deviceInfo, const int32_t reason) = 0;
};

class AudioRendererPolicyServiceDiedCallback {
public:
    virtual ~AudioRendererPolicyServiceDiedCallback() = default;
    virtual void OnAudioPolicyServiceDied() = 0;
};

// Callbacks run on the renderer's own event thread, in the order their
// events arose; a registration holds its callback until the renderer goes.
class AudioRenderer {
public:
    // A new renderer (prepared), or null when creation is refused.
    static std::unique_ptr<AudioRenderer> Create(const AudioRendererOptions& options, const AppInfo& appInfo);
    static std::vector<AudioSamplingRate> GetSupportedSamplingRates();
    static std::vector<AudioChannel> GetSupportedChannels();

    virtual ~AudioRenderer();

    // SUCCESS, or ERR_INVALID_PARAM for a rate, channel count or format the
    // renderer does not support.
    virtual int32_t SetParams(const AudioRendererParams params) = 0;
    virtual int32_t GetParams(AudioRendererParams& params) const = 0;

    virtual bool Start(StateChangeCmdType cmdType = CMD_FROM_CLIENT) = 0;
    // false unless running.
    virtual bool Pause(StateChangeCmdType cmdType = CMD_FROM_CLIENT) = 0;
    virtual bool PauseTransitent(StateChangeCmdType cmdType = CMD_FROM_CLIENT) = 0;
    // Waits until everything written has been played (running only).
    virtual bool Drain() const = 0;
    // Drops what is written but not yet played.
    virtual bool Flush() const = 0;
    virtual bool Stop() const = 0;
    virtual bool Release() const = 0;
    virtual RendererState GetStatus() const = 0;

    // Bytes taken (a whole number of frames); blocks while the renderer's
    // buffer is full and it runs. Not running, it takes what fits.
    // 0 or negative on failure.
    virtual int32_t Write(uint8_t* buffer, size_t bufferSize) = 0;
    // 20 ms of audio at the current parameters.
    virtual int32_t GetBufferSize(size_t& bufferSize) const = 0;
    virtual int32_t GetFrameCount(uint32_t& frameCount) const = 0;
    // Frames played so far and the time now in the given base.
    virtual bool GetAudioTime(Timestamp& timestamp, Timestamp::Timestampbase base) const = 0;
    // The fixed output latency, in microseconds.
    virtual int32_t GetLatency(uint64_t& latency) const = 0;

    virtual int32_t SetVolume(float volume) const = 0;
    virtual float GetVolume() const = 0;
    virtual void SetInterruptMode(InterruptMode mode) = 0;
    virtual int32_t SetAudioEffectMode(AudioEffectMode effectMode) const = 0;
    virtual AudioEffectMode GetAudioEffectMode() const = 0;

    virtual int32_t SetRendererCallback(const std::shared_ptr<AudioRendererCallback>& callback) = 0;
    virtual int32_t SetRendererFirstFrameWritingCallback(
        const std::shared_ptr<AudioRendererFirstFrameWritingCallback>& callback) = 0;
    virtual int32_t RegisterOutputDeviceChangeCallback(
        const std::shared_ptr<AudioRendererOutputDeviceChangeCallback>& callback) = 0;
    virtual int32_t RegisterAudioPolicyServerDiedCb(
        const int32_t clientPid, const std::shared_ptr<AudioRendererPolicyServiceDiedCallback>& callback) = 0;
};

}  // namespace AudioStandard
}  // namespace MIVO

#endif  // MIVO_PLATFORM_AUDIO_RENDERER_H
