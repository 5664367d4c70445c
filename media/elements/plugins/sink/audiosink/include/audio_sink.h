// The audio server sink's view of the platform audio renderer.
#ifndef MIVO_MEDIA_AUDIO_SINK_H
#define MIVO_MEDIA_AUDIO_SINK_H

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace MIVO {
namespace Media {

using InterruptCbFunc = void (*)(GstBaseSink*, guint, guint, guint);
using StateCbFunc = void (*)(GstBaseSink*, guint);
using FirstFrameCbFunc = void (*)(GstBaseSink*, guint64);
// The device record is a heap copy that the callee owns.
using DeviceChangeCbFunc = void (*)(GstBaseSink*, gpointer, gint);
using ErrorCbFunc = void (*)(GstBaseSink*, const std::string&);
using ServiceDiedCbFunc = void (*)(GstBaseSink*);

// Results are media service codes (MSERR_OK 0) unless stated.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // New caps (caller owns) or null.
    virtual GstCaps* GetCaps() = 0;
    virtual int32_t SetVolume(float volume) = 0;
    virtual int32_t GetVolume(float& volume) = 0;
    virtual int32_t GetMaxVolume(float& volume) = 0;
    virtual int32_t GetMinVolume(float& volume) = 0;
    virtual int32_t Prepare(int32_t appUid, int32_t appPid, uint32_t appTokenId) = 0;
    virtual int32_t Start() = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t Pause() = 0;
    virtual int32_t PauseTransitent() = 0;
    virtual int32_t Drain() = 0;
    virtual int32_t Flush() = 0;
    virtual int32_t Release() = 0;
    virtual int32_t SetParameters(uint32_t bitsPerSample, uint32_t channels, uint32_t sampleRate) = 0;
    virtual int32_t GetParameters(uint32_t& bitsPerSample, uint32_t& channels, uint32_t& sampleRate) = 0;
    virtual int32_t GetMinimumBufferSize(uint32_t& bufferSize) = 0;
    virtual int32_t GetMinimumFrameCount(uint32_t& frameCount) = 0;
    virtual int32_t Write(uint8_t* buffer, size_t size) = 0;
    virtual int32_t GetAudioTime(uint64_t& time) = 0;
    virtual int32_t GetLatency(uint64_t& latency) const = 0;
    virtual int32_t SetRendererInfo(int32_t desc, int32_t rendererFlags) = 0;
    virtual void SetAudioInterruptMode(int32_t interruptMode) = 0;
    // true while the renderer runs.
    virtual bool Writeable() const = 0;
    virtual void SetAudioSinkCb(InterruptCbFunc interruptCb, StateCbFunc stateCb, FirstFrameCbFunc firstFrameCb,
                                DeviceChangeCbFunc deviceChangeCb, ErrorCbFunc errorCb,
                                ServiceDiedCbFunc serviceDiedCb) = 0;
    virtual int32_t SetAudioEffectMode(int32_t effectMode) = 0;
    virtual int32_t GetAudioEffectMode(int32_t& effectMode) = 0;
    virtual bool IsMediaAudioActive() = 0;
};

class AudioSinkFactory {
public:
    // An AudioSinkBypass when "sys.media.audiosink.disenable" reads "true",
    // else an AudioSinkSvImpl.
    static std::unique_ptr<AudioSink> CreateAudioSink(GstBaseSink* sink);
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_AUDIO_SINK_H
