/*
 * Turns events arriving from the remote side into calls of the C functions the framework
 * registered. Each callback class implements the whole interface, forwards the one event kind it
 * was built for and answers the other with success. The two context classes create such an object
 * and hold it for registration with a proxy.
 */
#include "audio_callback_internal.h"

#include <new>

namespace MIVO {
namespace DistributedHardware {

int32_t AudioRenderCallbackImpl::RenderCallback(HAL::AudioCallbackType type, int8_t& reserved, int8_t& cookie)
{
    (void)cookie;
    if (callback_ == nullptr) {
        return DAUDIO_HDF_FAILURE;
    }
    // The framework's result is its own business: the remote side is not told.
    (void)callback_(static_cast<::AudioCallbackType>(type), &reserved, cookie_);
    return DAUDIO_HDF_SUCCESS;
}

int32_t AudioRenderCallbackImpl::ParamCallback(HAL::AudioExtParamKey, const std::string&, const std::string&,
                                               int8_t&, int8_t&)
{
    return DAUDIO_HDF_SUCCESS;
}

int32_t AudioParamCallbackImpl::RenderCallback(HAL::AudioCallbackType, int8_t&, int8_t&)
{
    return DAUDIO_HDF_SUCCESS;
}

// The C function gets pointers into the caller's strings, so it must copy a text it wants to keep
// after returning.
int32_t AudioParamCallbackImpl::ParamCallback(HAL::AudioExtParamKey key, const std::string& condition,
                                              const std::string& value, int8_t& reserved, int8_t& cookie)
{
    (void)cookie;
    if (callback_ == nullptr) {
        return DAUDIO_HDF_FAILURE;
    }
    (void)callback_(static_cast<::AudioExtParamKey>(key), condition.c_str(), value.c_str(), &reserved, cookie_);
    return DAUDIO_HDF_SUCCESS;
}

// When memory runs out callbackStub_ stays null instead of an exception being thrown;
// RegCallbackInternal tests for that before registering.
AudioRenderCallbackContext::AudioRenderCallbackContext(::RenderCallback callback, void* cookie)
    : callbackStub_(new (std::nothrow) AudioRenderCallbackImpl(callback, cookie))
{
}

AudioParamCallbackContext::AudioParamCallbackContext(::ParamCallback callback, void* cookie)
    : callbackStub_(new (std::nothrow) AudioParamCallbackImpl(callback, cookie))
{
}

}  // namespace DistributedHardware
}  // namespace MIVO
