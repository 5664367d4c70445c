/*
 * Serves a render stream to C callers through a table of function pointers backed by a remote
 * proxy. The constructor fills the table; each slot defined here recovers its context from the
 * table pointer, checks arguments and proxy, and passes the call on, returning the proxy's result.
 * Frames are copied into a vector first, and enum values are cast between the two type sets. Only
 * callback registration changes the context, under mtx_; the other slots here take no lock and
 * rely on proxy_ staying set while they run.
 */
#include "audio_render_internal.h"

#include <cerrno>
#include <cstddef>
#include <new>
#include <vector>

#include "audio_stream_groups.h"

namespace MIVO {
namespace DistributedHardware {
namespace {
#define RENDER_TAG "DAudioRenderInternal"

// Checks shared by the render's own slots: the table, the pointers the slot
// needs, then the proxy.
#define RENDER_CHECK(function, render, condition)                                 \
    do {                                                                          \
        if ((render) == nullptr || !(condition)) {                                \
            DAUDIO_LOGE(RENDER_TAG, function, "Address pointer is null");         \
            return DAUDIO_HDF_ERR_INVALID_PARAM;                                  \
        }                                                                         \
        if (reinterpret_cast<AudioRenderContext*>(render)->proxy_ == nullptr) {   \
            DAUDIO_LOGE(RENDER_TAG, function, "Address pointer is null");         \
            return DAUDIO_HDF_ERR_MALLOC_FAIL;                                    \
        }                                                                         \
    } while (0)

// Valid only for a table that lives inside an AudioRenderContext: the cast of a copied table would
// read proxy_ from unrelated memory.
AudioRenderContext* ContextOf(::AudioRender* render)
{
    return reinterpret_cast<AudioRenderContext*>(render);
}

int32_t GetLatencyInternal(::AudioRender* render, uint32_t* ms)
{
    RENDER_CHECK("GetLatencyInternal", render, ms != nullptr);
    return ContextOf(render)->proxy_->GetLatency(*ms);
}

int32_t RenderFrameInternal(::AudioRender* render, const void* frame, uint64_t requestBytes, uint64_t* replyBytes)
{
    DAUDIO_LOGI(RENDER_TAG, "RenderFrameInternal", "Render frame.");
    RENDER_CHECK("RenderFrameInternal", render, frame != nullptr && replyBytes != nullptr);
    // A size the copy would refuse fails here, before anything is allocated.
    if (requestBytes == 0 || requestBytes > RENDER_FRAME_MAX_BYTES) {
        uint8_t probe = 0;
        int32_t ret = memcpy_s(&probe, static_cast<size_t>(requestBytes), frame, static_cast<size_t>(requestBytes));
        // The copy's own code goes only to the log; the caller gets -44000 for a zero size and an
        // oversized one alike.
        DAUDIO_LOGE(RENDER_TAG, "RenderFrameInternal", "Copy render frame failed, error code %d.", ret);
        return DAUDIO_HDF_FAILURE;
    }
    std::vector<int8_t> frameHal;
    // Even a size within the limit may find no memory, and the exception must not escape through a
    // C function pointer.
    try {
        frameHal.resize(static_cast<size_t>(requestBytes));
    } catch (const std::bad_alloc&) {
        DAUDIO_LOGE(RENDER_TAG, "RenderFrameInternal", "Copy render frame failed, error code %d.", ENOMEM);
        return DAUDIO_HDF_FAILURE;
    }
    int32_t ret = memcpy_s(frameHal.data(), frameHal.size(), frame, static_cast<size_t>(requestBytes));
    if (ret != EOK) {
        DAUDIO_LOGE(RENDER_TAG, "RenderFrameInternal", "Copy render frame failed, error code %d.", ret);
        return DAUDIO_HDF_FAILURE;
    }
    // The proxy writes *replyBytes itself; unlike CaptureFrameInternal, nothing here sets it to
    // requestBytes on success.
    return ContextOf(render)->proxy_->RenderFrame(frameHal, *replyBytes);
}

int32_t GetRenderPositionInternal(::AudioRender* render, uint64_t* frames, ::AudioTimeStamp* time)
{
    RENDER_CHECK("GetRenderPositionInternal", render, frames != nullptr && time != nullptr);
    HAL::AudioTimeStamp timeHal;
    int32_t ret = ContextOf(render)->proxy_->GetRenderPosition(*frames, timeHal);
    // On failure *time keeps its old value, because timeHal is converted only after a successful
    // call.
    if (ret != DAUDIO_HDF_SUCCESS) {
        return ret;
    }
    ConvertTimeStamp(timeHal, *time);
    return DAUDIO_HDF_SUCCESS;
}

int32_t SetRenderSpeedInternal(::AudioRender* render, float speed)
{
    RENDER_CHECK("SetRenderSpeedInternal", render, true);
    return ContextOf(render)->proxy_->SetRenderSpeed(speed);
}

int32_t GetRenderSpeedInternal(::AudioRender* render, float* speed)
{
    RENDER_CHECK("GetRenderSpeedInternal", render, speed != nullptr);
    return ContextOf(render)->proxy_->GetRenderSpeed(*speed);
}

// The cast keeps the numeric value and checks no range, so an unknown mode reaches the proxy as it
// is.
int32_t SetChannelModeInternal(::AudioRender* render, ::AudioChannelMode mode)
{
    RENDER_CHECK("SetChannelModeInternal", render, true);
    return ContextOf(render)->proxy_->SetChannelMode(static_cast<HAL::AudioChannelMode>(mode));
}

int32_t GetChannelModeInternal(::AudioRender* render, ::AudioChannelMode* mode)
{
    RENDER_CHECK("GetChannelModeInternal", render, mode != nullptr);
    // The caller's value is the starting point, so *mode must be initialised. It is written back
    // even when the call fails, and thus stays the same if the proxy left modeHal alone.
    HAL::AudioChannelMode modeHal = static_cast<HAL::AudioChannelMode>(*mode);
    int32_t ret = ContextOf(render)->proxy_->GetChannelMode(modeHal);
    *mode = static_cast<::AudioChannelMode>(modeHal);
    return ret;
}

int32_t RegCallbackInternal(::AudioRender* render, ::RenderCallback callback, void* cookie)
{
    // A null cookie is refused just like a null callback, so passing null cannot be used to
    // unregister.
    RENDER_CHECK("RegCallbackInternal", render, callback != nullptr && cookie != nullptr);
    AudioRenderContext* context = ContextOf(render);
    // Held across the remote call as well, so that two registrations cannot interleave and
    // callbackInternal_ and callback_ are updated as a pair.
    std::lock_guard<std::mutex> lock(context->mtx_);
    // Both members must be tested. If function A is registered and replacing it with B fails,
    // callbackInternal_ is null while callback_ still holds A; registering A again must then reach
    // the proxy instead of returning early.
    if (context->callbackInternal_ != nullptr && context->callback_ == callback) {
        return DAUDIO_HDF_SUCCESS;
    }
    context->callbackInternal_.reset(new (std::nothrow) AudioRenderCallbackContext(callback, cookie));
    if (context->callbackInternal_ == nullptr || context->callbackInternal_->callbackStub_ == nullptr) {
        context->callbackInternal_.reset();
        return DAUDIO_HDF_FAILURE;
    }
    // The framework's cookie pointer stays in the callback object, which passes it to the C
    // function; the remote side only gets this zero.
    int8_t cookieHal = 0;
    int32_t ret = context->proxy_->RegCallback(context->callbackInternal_->callbackStub_, cookieHal);
    // The function is recorded only once the proxy has accepted it, so a repeat after a failure is
    // tried again.
    if (ret == DAUDIO_HDF_SUCCESS) {
        context->callback_ = callback;
    } else {
        context->callbackInternal_.reset();
    }
    return ret;
}

// As in GetChannelModeInternal, *type is both input and output: the caller's value goes to the
// proxy, and the result is stored whatever the call returns.
int32_t DrainBufferInternal(::AudioRender* render, ::AudioDrainNotifyType* type)
{
    RENDER_CHECK("DrainBufferInternal", render, type != nullptr);
    HAL::AudioDrainNotifyType typeHal = static_cast<HAL::AudioDrainNotifyType>(*type);
    int32_t ret = ContextOf(render)->proxy_->DrainBuffer(typeHal);
    *type = static_cast<::AudioDrainNotifyType>(typeHal);
    return ret;
}
}  // namespace

AudioRenderContext::AudioRenderContext()
{
    // Must come before the slots are set, since it clears the whole table; a slot left unset is
    // then null.
    instance_ = {};
    SetStreamGroupSlots<AudioRenderContext>(instance_);
    instance_.GetLatency = GetLatencyInternal;
    instance_.RenderFrame = RenderFrameInternal;
    instance_.GetRenderPosition = GetRenderPositionInternal;
    instance_.SetRenderSpeed = SetRenderSpeedInternal;
    instance_.GetRenderSpeed = GetRenderSpeedInternal;
    instance_.SetChannelMode = SetChannelModeInternal;
    instance_.GetChannelMode = GetChannelModeInternal;
    instance_.RegCallback = RegCallbackInternal;
    instance_.DrainBuffer = DrainBufferInternal;
}

// Drops the library's reference to the callback object before the proxy. No unregistering call is
// made to the proxy here.
AudioRenderContext::~AudioRenderContext()
{
    callbackInternal_.reset();
    proxy_ = nullptr;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// RENDER_CHECK and ContextOf cast the table pointer straight to the context, which holds only at
// offset 0.
static_assert(offsetof(AudioRenderContext, instance_) == 0, "the table is the context's first member");
#pragma GCC diagnostic pop

}  // namespace DistributedHardware
}  // namespace MIVO
