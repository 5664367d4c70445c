// AudioSink over one platform audio renderer, and the bypass that accepts
// everything and plays nothing.
#ifndef MIVO_MEDIA_AUDIO_SINK_SV_IMPL_H
#define MIVO_MEDIA_AUDIO_SINK_SV_IMPL_H

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "audio_renderer.h"
#include "audio_renderer_media_callback.h"
#include "audio_sink.h"

namespace MIVO {
namespace Media {

// Declares the two sinks that the factory chooses between, both used through the AudioSink
// interface. The first owns the renderer, its options and the objects that receive renderer
// events, and passes those events on to the element through the functions given to SetAudioSinkCb.
// The second derives from it and replaces most of the calls, so the two share the protected fields
// and whatever is not overridden.
class AudioSinkSvImpl : public AudioSink {
public:
    explicit AudioSinkSvImpl(GstBaseSink* sink);
    ~AudioSinkSvImpl() override;
    // The object holds a raw FILE pointer and sole ownership of the renderer, so two copies could
    // not both own them.
    AudioSinkSvImpl(const AudioSinkSvImpl&) = delete;
    AudioSinkSvImpl& operator=(const AudioSinkSvImpl&) = delete;

    GstCaps* GetCaps() override;
    int32_t SetVolume(float volume) override;
    int32_t GetVolume(float& volume) override;
    int32_t GetMaxVolume(float& volume) override;
    int32_t GetMinVolume(float& volume) override;
    int32_t Prepare(int32_t appUid, int32_t appPid, uint32_t appTokenId) override;
    int32_t Start() override;
    int32_t Stop() override;
    int32_t Pause() override;
    int32_t PauseTransitent() override;
    int32_t Drain() override;
    int32_t Flush() override;
    int32_t Release() override;
    int32_t SetParameters(uint32_t bitsPerSample, uint32_t channels, uint32_t sampleRate) override;
    int32_t GetParameters(uint32_t& bitsPerSample, uint32_t& channels, uint32_t& sampleRate) override;
    int32_t GetMinimumBufferSize(uint32_t& bufferSize) override;
    int32_t GetMinimumFrameCount(uint32_t& frameCount) override;
    int32_t Write(uint8_t* buffer, size_t size) override;
    int32_t GetAudioTime(uint64_t& time) override;
    int32_t GetLatency(uint64_t& latency) const override;
    int32_t SetRendererInfo(int32_t desc, int32_t rendererFlags) override;
    void SetAudioInterruptMode(int32_t interruptMode) override;
    bool Writeable() const override;
    // These types are the plain function pointers of audio_sink.h, not the std::function types
    // with the same names inside AudioRendererMediaCallback. A static function fits, but a lambda
    // with captures does not.
    void SetAudioSinkCb(InterruptCbFunc interruptCb, StateCbFunc stateCb, FirstFrameCbFunc firstFrameCb,
                        DeviceChangeCbFunc deviceChangeCb, ErrorCbFunc errorCb,
                        ServiceDiedCbFunc serviceDiedCb) override;
    int32_t SetAudioEffectMode(int32_t effectMode) override;
    int32_t GetAudioEffectMode(int32_t& effectMode) override;
    bool IsMediaAudioActive() override;

    // Hands a renderer error to the element's error callback.
    void OnError(const std::string& errMsg);

protected:
    // Holds the plain errorCb pointer's type as a std::function. It starts empty, and calling it
    // in that state throws std::bad_function_call.
    std::function<void(GstBaseSink*, const std::string&)> errorCb_;
    // A raw pointer, so the field by itself keeps no reference to the element.
    GstBaseSink* audioSink_ = nullptr;
    // Null until a renderer is assigned, so code that uses it has to allow for calls that come
    // earlier.
    std::unique_ptr<AudioStandard::AudioRenderer> audioRenderer_;
    AudioStandard::AudioRendererOptions rendererOptions_;

private:
    void SetMuteVolumeBySysParam();
    bool DisableAudioEffectBySysParam() const;
    void DumpAudioBuffer(const uint8_t* buffer, size_t size);
    std::string DumpPath() const;

    bool isMuted_ = false;
    bool dumpEnabled_ = false;
    // Null while no dump file is open. Nothing closes a FILE pointer automatically, so whoever
    // opens it must also see to fclose.
    FILE* dumpFile_ = nullptr;
    // Members are destroyed in reverse order, so by default this reference and the next are
    // dropped before audioRenderer_. Code that needs the renderer gone first must reset it
    // explicitly in the destructor.
    std::shared_ptr<AudioRendererMediaCallback> audioRendererMediaCallback_;
    std::shared_ptr<AudioServiceDiedCallback> audioServiceDiedCallback_;
};

// GetCaps, PauseTransitent, SetAudioEffectMode and GetAudioEffectMode are not overridden, so the
// base versions run for a bypass object too. A change to one of those four must also work here. A
// new virtual method with a body in the base class is likewise inherited unless it is overridden
// below.
class AudioSinkBypass : public AudioSinkSvImpl {
public:
    // The base class has only the constructor that takes the sink, so its set-up code runs for a
    // bypass object as well.
    explicit AudioSinkBypass(GstBaseSink* sink);
    ~AudioSinkBypass() override = default;

    int32_t SetVolume(float volume) override;
    int32_t GetVolume(float& volume) override;
    int32_t GetMaxVolume(float& volume) override;
    int32_t GetMinVolume(float& volume) override;
    int32_t Prepare(int32_t appUid, int32_t appPid, uint32_t appTokenId) override;
    int32_t Start() override;
    int32_t Stop() override;
    int32_t Pause() override;
    int32_t Drain() override;
    int32_t Flush() override;
    int32_t Release() override;
    int32_t SetParameters(uint32_t bitsPerSample, uint32_t channels, uint32_t sampleRate) override;
    int32_t GetParameters(uint32_t& bitsPerSample, uint32_t& channels, uint32_t& sampleRate) override;
    int32_t GetMinimumBufferSize(uint32_t& bufferSize) override;
    int32_t GetMinimumFrameCount(uint32_t& frameCount) override;
    int32_t Write(uint8_t* buffer, size_t size) override;
    int32_t GetAudioTime(uint64_t& time) override;
    int32_t GetLatency(uint64_t& latency) const override;
    int32_t SetRendererInfo(int32_t desc, int32_t rendererFlags) override;
    void SetAudioInterruptMode(int32_t interruptMode) override;
    bool Writeable() const override;
    void SetAudioSinkCb(InterruptCbFunc interruptCb, StateCbFunc stateCb, FirstFrameCbFunc firstFrameCb,
                        DeviceChangeCbFunc deviceChangeCb, ErrorCbFunc errorCb,
                        ServiceDiedCbFunc serviceDiedCb) override;
    bool IsMediaAudioActive() override;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_AUDIO_SINK_SV_IMPL_H
