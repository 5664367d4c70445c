/*
 * Passes events of the audio renderer on to functions that the sink has saved. Interrupt, state,
 * first-frame and output-device events are copied into tasks for a queue the object owns, so the
 * sink's function runs there and not inside the renderer's call. The death of the audio policy
 * service takes no queue: its function runs straight on the calling thread. In both classes
 * cbMutex_ covers just the copying of a function, and the call follows after unlocking, so a
 * function may save a new one without blocking on itself.
 */
#include "audio_renderer_media_callback.h"

#include <memory>

#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AudioRendererMediaCallback");
}

namespace MIVO {
namespace Media {

AudioRendererMediaCallback::AudioRendererMediaCallback(GstBaseSink* audioSink)
    : audioSink_(audioSink), callbackQueue_("AudioCallback")
{
    (void)callbackQueue_.Start();
}

// Queued tasks hold a bare this, so the queue is stopped here, before the members they use are
// destroyed.
AudioRendererMediaCallback::~AudioRendererMediaCallback()
{
    (void)callbackQueue_.Stop();
}

void AudioRendererMediaCallback::SaveInterruptCallback(InterruptCbFunc interruptCb)
{
    std::lock_guard<std::mutex> lock(cbMutex_);
    interruptCb_ = std::move(interruptCb);
}

void AudioRendererMediaCallback::SaveStateCallback(StateCbFunc stateCb)
{
    std::lock_guard<std::mutex> lock(cbMutex_);
    stateCb_ = std::move(stateCb);
}

void AudioRendererMediaCallback::SaveFirstFrameCallback(FirstFrameCbFunc firstFrameCb)
{
    std::lock_guard<std::mutex> lock(cbMutex_);
    firstFrameCb_ = std::move(firstFrameCb);
}

void AudioRendererMediaCallback::SaveDeviceChangeCallback(DeviceChangeCbFunc deviceChangeCb)
{
    std::lock_guard<std::mutex> lock(cbMutex_);
    deviceChangeCb_ = std::move(deviceChangeCb);
}

void AudioRendererMediaCallback::Enqueue(std::function<void()> task)
{
    // The shared handler owns the task and its captured values, so they do not depend on this
    // call's stack.
    auto handler = std::make_shared<TaskHandler<void>>(std::move(task));
    (void)callbackQueue_.EnqueueTask(handler, false, 0);
}

// Each task looks its function up when it runs, not when the event came.
void AudioRendererMediaCallback::OnInterrupt(const AudioStandard::InterruptEvent& interruptEvent)
{
    // The fields are copied out because the task runs later, when the event reference may no
    // longer be valid.
    uint32_t type = interruptEvent.eventType;
    uint32_t forceType = interruptEvent.forceType;
    uint32_t hint = interruptEvent.hintType;
    Enqueue([this, type, forceType, hint] {
        InterruptCbFunc cb;
        {
            std::lock_guard<std::mutex> lock(cbMutex_);
            cb = interruptCb_;
        }
        if (cb) {
            cb(audioSink_, type, forceType, hint);
        }
    });
}

void AudioRendererMediaCallback::OnStateChange(const AudioStandard::RendererState state,
                                               const AudioStandard::StateChangeCmdType cmdType)
{
    MEDIA_LOGD("RenderState is %{public}d, type is %{public}d", static_cast<int32_t>(state),
               static_cast<int32_t>(cmdType));
    // The client's own requests carry type 0; only the audio system's count.
    if (cmdType != AudioStandard::CMD_FROM_SYSTEM) {
        // Start, Pause and PauseTransitent of the sink pass CMD_FROM_CLIENT, so the state changes
        // they cause end here and raise no signal.
        return;
    }
    uint32_t value = static_cast<uint32_t>(state);
    Enqueue([this, value] {
        StateCbFunc cb;
        {
            std::lock_guard<std::mutex> lock(cbMutex_);
            cb = stateCb_;
        }
        if (cb) {
            cb(audioSink_, value);
        }
    });
}

void AudioRendererMediaCallback::OnFirstFrameWriting(uint64_t latency)
{
    Enqueue([this, latency] {
        FirstFrameCbFunc cb;
        {
            std::lock_guard<std::mutex> lock(cbMutex_);
            cb = firstFrameCb_;
        }
        if (cb) {
            cb(audioSink_, latency);
        }
    });
}

void AudioRendererMediaCallback::OnOutputDeviceChange(const AudioStandard::DeviceInfo& deviceInfo,
                                                      const int32_t reason)
{
    MEDIA_LOGD("OnOutputDeviceChange reason is %{public}d", reason);
    AudioStandard::DeviceInfo captured = deviceInfo;
    Enqueue([this, captured, reason] {
        DeviceChangeCbFunc cb;
        {
            std::lock_guard<std::mutex> lock(cbMutex_);
            cb = deviceChangeCb_;
        }
        if (cb) {
            // Allocated only once a function is there to take it. That function receives ownership
            // and has to delete the record or hand it on.
            cb(audioSink_, new AudioStandard::DeviceInfo(captured), reason);
        }
    });
}

AudioServiceDiedCallback::AudioServiceDiedCallback(GstBaseSink* audioSink) : audioSink_(audioSink)
{
    MEDIA_LOGD("AudioServiceDiedCallback create");
}

void AudioServiceDiedCallback::SaveAudioPolicyServiceDiedCb(ServiceDiedCbFunc serviceDiedCb)
{
    std::lock_guard<std::mutex> lock(cbMutex_);
    serviceDiedCb_ = std::move(serviceDiedCb);
}

void AudioServiceDiedCallback::OnAudioPolicyServiceDied()
{
    ServiceDiedCbFunc cb;
    {
        std::lock_guard<std::mutex> lock(cbMutex_);
        cb = serviceDiedCb_;
    }
    if (cb) {
        cb(audioSink_);
    } else {
        MEDIA_LOGE("audio policy died cb is null");
    }
}

}  // namespace Media
}  // namespace MIVO
