// Callback objects through which the remote side calls the framework's C
// functions: render events (RegCallback) and extra-parameter changes
// (RegExtraParamObserver). They cross to the remote side as remote
// objects, so their calls arrive on IPC threads; they read only what was
// fixed at construction and take no lock.
#ifndef MIVO_DISTRIBUTED_AUDIO_AUDIO_CALLBACK_INTERNAL_H
#define MIVO_DISTRIBUTED_AUDIO_AUDIO_CALLBACK_INTERNAL_H

#include "audio_hal_abi.h"
#include "v1_0/iaudio_callback.h"

namespace MIVO {
namespace DistributedHardware {
namespace HAL = ::MIVO::ZOQA::DistributedAudio::Audio::V1_0;

class AudioRenderCallbackImpl : public HAL::IAudioCallback {
public:
    AudioRenderCallbackImpl(::RenderCallback callback, void* cookie) : callback_(callback), cookie_(cookie) {}
    // Calls the C function with type, &reserved and the registration's
    // cookie; 0 whatever it returns, -44000 without a function.
    int32_t RenderCallback(HAL::AudioCallbackType type, int8_t& reserved, int8_t& cookie) override;
    int32_t ParamCallback(HAL::AudioExtParamKey key, const std::string& condition, const std::string& value,
                          int8_t& reserved, int8_t& cookie) override;

private:
    const ::RenderCallback callback_;
    void* const cookie_;
};

class AudioParamCallbackImpl : public HAL::IAudioCallback {
public:
    AudioParamCallbackImpl(::ParamCallback callback, void* cookie) : callback_(callback), cookie_(cookie) {}
    int32_t RenderCallback(HAL::AudioCallbackType type, int8_t& reserved, int8_t& cookie) override;
    // Calls the C function with key, both texts, &reserved and the
    // registration's cookie; 0 whatever it returns, -44000 without a function.
    int32_t ParamCallback(HAL::AudioExtParamKey key, const std::string& condition, const std::string& value,
                          int8_t& reserved, int8_t& cookie) override;

private:
    const ::ParamCallback callback_;
    void* const cookie_;
};

// A registration: the one strong reference the library keeps to its
// callback object (null when it could not be made).
class AudioRenderCallbackContext {
public:
    AudioRenderCallbackContext(::RenderCallback callback, void* cookie);
    AudioRenderCallbackContext(const AudioRenderCallbackContext&) = delete;
    AudioRenderCallbackContext& operator=(const AudioRenderCallbackContext&) = delete;
    sptr<HAL::IAudioCallback> callbackStub_;
};

class AudioParamCallbackContext {
public:
    AudioParamCallbackContext(::ParamCallback callback, void* cookie);
    AudioParamCallbackContext(const AudioParamCallbackContext&) = delete;
    AudioParamCallbackContext& operator=(const AudioParamCallbackContext&) = delete;
    sptr<HAL::IAudioCallback> callbackStub_;
};

}  // namespace DistributedHardware
}  // namespace MIVO

#endif
