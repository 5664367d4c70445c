// Renderer events for the audio server sink. AudioRendererMediaCallback
// copies each event into a task on its own queue thread "AudioCallback",
// so the element's signals are emitted there, one at a time, in arrival
// order; AudioServiceDiedCallback calls its function on the caller's thread.
#ifndef MIVO_MEDIA_AUDIO_RENDERER_MEDIA_CALLBACK_H
#define MIVO_MEDIA_AUDIO_RENDERER_MEDIA_CALLBACK_H

#include <gst/base/gstbasesink.h>

#include <cstdint>
#include <functional>
#include <mutex>

#include "audio_renderer.h"
#include "task_queue.h"

namespace MIVO {
namespace Media {

class AudioRendererMediaCallback : public AudioStandard::AudioRendererCallback,
                                   public AudioStandard::AudioRendererFirstFrameWritingCallback,
                                   public AudioStandard::AudioRendererOutputDeviceChangeCallback {
public:
    using InterruptCbFunc = std::function<void(GstBaseSink*, uint32_t, uint32_t, uint32_t)>;
    using StateCbFunc = std::function<void(GstBaseSink*, uint32_t)>;
    using FirstFrameCbFunc = std::function<void(GstBaseSink*, uint64_t)>;
    // The device record is a heap copy that the callee owns.
    using DeviceChangeCbFunc = std::function<void(GstBaseSink*, void*, int32_t)>;

    explicit AudioRendererMediaCallback(GstBaseSink* audioSink);
    ~AudioRendererMediaCallback() override;
    AudioRendererMediaCallback(const AudioRendererMediaCallback&) = delete;
    AudioRendererMediaCallback& operator=(const AudioRendererMediaCallback&) = delete;

    void SaveInterruptCallback(InterruptCbFunc interruptCb);
    void SaveStateCallback(StateCbFunc stateCb);
    void SaveFirstFrameCallback(FirstFrameCbFunc firstFrameCb);
    void SaveDeviceChangeCallback(DeviceChangeCbFunc deviceChangeCb);

    void OnInterrupt(const AudioStandard::InterruptEvent& interruptEvent) override;
    void OnStateChange(const AudioStandard::RendererState state,
                       const AudioStandard::StateChangeCmdType cmdType) override;
    void OnFirstFrameWriting(uint64_t latency) override;
    void OnOutputDeviceChange(const AudioStandard::DeviceInfo& deviceInfo, const int32_t reason) override;

private:
    void Enqueue(std::function<void()> task);

    GstBaseSink* audioSink_;
    // The functions are set before the renderer registrations; the lock
    // only keeps a late change apart from a running task.
    std::mutex cbMutex_;
    InterruptCbFunc interruptCb_;
    StateCbFunc stateCb_;
    FirstFrameCbFunc firstFrameCb_;
    DeviceChangeCbFunc deviceChangeCb_;
    TaskQueue callbackQueue_;
};

class AudioServiceDiedCallback : public AudioStandard::AudioRendererPolicyServiceDiedCallback {
public:
    using ServiceDiedCbFunc = std::function<void(GstBaseSink*)>;

    explicit AudioServiceDiedCallback(GstBaseSink* audioSink);
    ~AudioServiceDiedCallback() override = default;
    AudioServiceDiedCallback(const AudioServiceDiedCallback&) = delete;
    AudioServiceDiedCallback& operator=(const AudioServiceDiedCallback&) = delete;

    void SaveAudioPolicyServiceDiedCb(ServiceDiedCbFunc serviceDiedCb);
    void OnAudioPolicyServiceDied() override;

private:
    GstBaseSink* audioSink_;
    std::mutex cbMutex_;
    ServiceDiedCbFunc serviceDiedCb_;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_AUDIO_RENDERER_MEDIA_CALLBACK_H
