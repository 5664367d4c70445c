/*
 * Turns calls on the C adapter table into calls on the adapter's service proxy. The constructor
 * fills the table with the functions here; each takes the table pointer back to its context,
 * checks its arguments and the proxy, and converts records where the two sides differ. Created
 * streams, cached port capabilities and the parameter observer live in the context, and the calls
 * hold devMapMtx_ while they touch them. The destructor releases all of these, so it must not run
 * beside another call.
 */
#include "audio_adapter_internal.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "audio_conversions.h"
#include "bounds_checked.h"
#include "daudio_log.h"

namespace MIVO {
namespace DistributedHardware {
namespace {
#define ADAPTER_TAG "DAudioAdapterInternal"

// Returns from the function that uses it. The adapter is tested first, so condition and the proxy
// are looked at only with a non-null adapter. A bad argument gives DAUDIO_HDF_ERR_INVALID_PARAM, a
// missing proxy DAUDIO_HDF_ERR_MALLOC_FAIL.
#define ADAPTER_CHECK(function, adapter, condition)                                \
    do {                                                                           \
        if ((adapter) == nullptr || !(condition)) {                                \
            DAUDIO_LOGE(ADAPTER_TAG, function, "Address pointer is null");         \
            return DAUDIO_HDF_ERR_INVALID_PARAM;                                   \
        }                                                                          \
        if (reinterpret_cast<AudioAdapterContext*>(adapter)->proxy_ == nullptr) {  \
            DAUDIO_LOGE(ADAPTER_TAG, function, "Address pointer is null");         \
            return DAUDIO_HDF_ERR_MALLOC_FAIL;                                     \
        }                                                                          \
    } while (0)

// Works only because instance_ lies at offset 0 of the context, which the assertion at the end
// enforces. The pointer has to be a table that lives inside an AudioAdapterContext.
AudioAdapterContext* ContextOf(::AudioAdapter* adapter)
{
    return reinterpret_cast<AudioAdapterContext*>(adapter);
}

int32_t InitAllPortsInternal(::AudioAdapter* adapter)
{
    ADAPTER_CHECK("InitAllPortsInternal", adapter, true);
    return ContextOf(adapter)->proxy_->InitAllPorts();
}

// Creation shared by renders and captures: Context has the table first and
// the stream proxy in proxy_.
template <typename Context, typename Table, typename Proxy, typename Create>
int32_t CreateStream(::AudioAdapter* adapter, const ::AudioDeviceDescriptor* desc,
                     const ::AudioSampleAttributes* attrs, Table** out, const char* function, const char* idFormat,
                     std::vector<std::pair<uint32_t, std::unique_ptr<Context>>> AudioAdapterContext::*streams,
                     Create create)
{
    // This refusal and the next leave *out as it was; failures further down store null there.
    if (adapter == nullptr || desc == nullptr || attrs == nullptr || out == nullptr) {
        DHLog(DH_LOG_ERROR, "[" ADAPTER_TAG "][%s]:Address pointer is null", function);
        return DAUDIO_HDF_ERR_INVALID_PARAM;
    }
    AudioAdapterContext* context = ContextOf(adapter);
    if (context->proxy_ == nullptr) {
        DHLog(DH_LOG_ERROR, "[" ADAPTER_TAG "][%s]:Address pointer is null", function);
        return DAUDIO_HDF_ERR_MALLOC_FAIL;
    }
    HAL::AudioDeviceDescriptor descHal;
    ConvertDeviceDescriptor(*desc, descHal);
    HAL::AudioSampleAttributes attrsHal;
    ConvertSampleAttributes(*attrs, attrsHal);
    sptr<Proxy> stream;
    uint32_t streamId = 0;
    // Runs without devMapMtx_, so a slow service does not hold up calls that need the lock.
    int32_t ret = create(*context->proxy_, descHal, attrsHal, stream, streamId);
    if (ret != DAUDIO_HDF_SUCCESS) {
        *out = nullptr;
        return ret;
    }
    // With nothrow, a failed allocation of the context becomes a result code rather than an
    // exception crossing the C interface.
    std::unique_ptr<Context> streamContext(new (std::nothrow) Context());
    if (streamContext == nullptr) {
        *out = nullptr;
        return DAUDIO_HDF_FAILURE;
    }
    // Set before the table address goes out, so the stream's functions find their proxy from the
    // first call on.
    streamContext->proxy_ = stream;
    *out = &streamContext->instance_;
    // idFormat is used as a format string with one argument, so it must contain exactly one %u.
    DHLog(DH_LOG_INFO, idFormat, streamId);
    // Only the insertion needs the lock. The list stores a unique_ptr, so neither this move nor
    // later growth of the vector moves the context, and the table address given out stays valid.
    std::lock_guard<std::mutex> lock(context->devMapMtx_);
    (context->*streams).emplace_back(streamId, std::move(streamContext));
    return DAUDIO_HDF_SUCCESS;
}

int32_t CreateRenderInternal(::AudioAdapter* adapter, const ::AudioDeviceDescriptor* desc,
                             const ::AudioSampleAttributes* attrs, ::AudioRender** render)
{
    DAUDIO_LOGI(ADAPTER_TAG, "CreateRenderInternal", "Create distributed audio render.");
    // The template arguments name the context, table and proxy types; the member pointer picks
    // renders_ as the list, and the lambda picks the proxy call.
    return CreateStream<AudioRenderContext, ::AudioRender, HAL::IAudioRender>(
        adapter, desc, attrs, render, "CreateRenderInternal", "[" ADAPTER_TAG "][CreateRenderInternal]:The render ID: %u.",
        &AudioAdapterContext::renders_,
        [](HAL::IAudioAdapter& proxy, const HAL::AudioDeviceDescriptor& d, const HAL::AudioSampleAttributes& a,
           sptr<HAL::IAudioRender>& stream, uint32_t& id) { return proxy.CreateRender(d, a, stream, id); });
}

int32_t CreateCaptureInternal(::AudioAdapter* adapter, const ::AudioDeviceDescriptor* desc,
                              const ::AudioSampleAttributes* attrs, ::AudioCapture** capture)
{
    DAUDIO_LOGI(ADAPTER_TAG, "CreateCaptureInternal", "Create distributed audio capture.");
    // Same path as for renders, with captures_ as the list. Render and capture ids are kept apart,
    // so an equal number in both does no harm.
    return CreateStream<AudioCaptureContext, ::AudioCapture, HAL::IAudioCapture>(
        adapter, desc, attrs, capture, "CreateCaptureInternal",
        "[" ADAPTER_TAG "][CreateCaptureInternal]:The capture ID: %u.", &AudioAdapterContext::captures_,
        [](HAL::IAudioAdapter& proxy, const HAL::AudioDeviceDescriptor& d, const HAL::AudioSampleAttributes& a,
           sptr<HAL::IAudioCapture>& stream, uint32_t& id) { return proxy.CreateCapture(d, a, stream, id); });
}

// Looks the stream up by its table address, has the service destroy it by id, then drops the
// context.
template <typename Context, typename Table, typename Destroy>
int32_t DestroyStream(::AudioAdapter* adapter, Table* table, const char* function,
                      std::vector<std::pair<uint32_t, std::unique_ptr<Context>>> AudioAdapterContext::*streams,
                      Destroy destroy)
{
    if (adapter == nullptr || table == nullptr) {
        DHLog(DH_LOG_ERROR, "[" ADAPTER_TAG "][%s]:Address pointer is null", function);
        return DAUDIO_HDF_ERR_INVALID_PARAM;
    }
    AudioAdapterContext* context = ContextOf(adapter);
    if (context->proxy_ == nullptr) {
        DHLog(DH_LOG_ERROR, "[" ADAPTER_TAG "][%s]:Address pointer is null", function);
        return DAUDIO_HDF_ERR_MALLOC_FAIL;
    }
    // Held across the service call, so two threads that destroy the same table cannot both reach
    // the service: the second finds no entry and gets success.
    std::lock_guard<std::mutex> lock(context->devMapMtx_);
    auto& list = context->*streams;
    for (auto it = list.begin(); it != list.end(); ++it) {
        // Compares addresses only; the table passed in is not read here.
        if (&it->second->instance_ != table) {
            continue;
        }
        int32_t ret = destroy(*context->proxy_, it->first);
        // The entry stays after a failure, so the table remains valid and the caller can try
        // again.
        if (ret != DAUDIO_HDF_SUCCESS) {
            return ret;
        }
        // Deletes the context and with it the table. The iterator is invalid from here on, so the
        // loop has to end at once.
        list.erase(it);
        return DAUDIO_HDF_SUCCESS;
    }
    return DAUDIO_HDF_SUCCESS;
}

int32_t DestroyRenderInternal(::AudioAdapter* adapter, ::AudioRender* render)
{
    DAUDIO_LOGI(ADAPTER_TAG, "DestroyRenderInternal", "Destroy distributed audio render.");
    // The id comes from the entry stored at creation, as callers only know the table.
    return DestroyStream(adapter, render, "DestroyRenderInternal", &AudioAdapterContext::renders_,
                         [](HAL::IAudioAdapter& proxy, uint32_t id) { return proxy.DestroyRender(id); });
}

int32_t DestroyCaptureInternal(::AudioAdapter* adapter, ::AudioCapture* capture)
{
    DAUDIO_LOGI(ADAPTER_TAG, "DestroyCaptureInternal", "Destroy distributed audio capture.");
    return DestroyStream(adapter, capture, "DestroyCaptureInternal", &AudioAdapterContext::captures_,
                         [](HAL::IAudioAdapter& proxy, uint32_t id) { return proxy.DestroyCapture(id); });
}

int32_t GetPortCapabilityInternal(::AudioAdapter* adapter, const ::AudioPort* port, ::AudioPortCapability* capability)
{
    ADAPTER_CHECK("GetPortCapabilityInternal", adapter,
                  port != nullptr && port->portName != nullptr && capability != nullptr);
    AudioAdapterContext* context = ContextOf(adapter);
    {
        // The lock ends with this block, before the service is asked. Two threads can therefore
        // both miss the same port, which the second lookup below handles.
        std::lock_guard<std::mutex> lock(context->devMapMtx_);
        auto cached = context->caps_.find(port->portId);
        if (cached != context->caps_.end()) {
            *capability = cached->second;
            return DAUDIO_HDF_SUCCESS;
        }
    }
    HAL::AudioPort portHal;
    ConvertPort(*port, portHal);
    HAL::AudioPortCapability capabilityHal;
    int32_t ret = context->proxy_->GetPortCapability(portHal, capabilityHal);
    // Failures are not cached: the next query for this port asks the service again, and
    // *capability keeps its old content.
    if (ret != DAUDIO_HDF_SUCCESS) {
        return ret;
    }
    ::AudioPortCapability record = {};
    // Fills a local record and allocates its formats array. A count out of range fails here,
    // before the caller's record or the cache is touched.
    ret = InitAudioPortCapability(record, capabilityHal);
    if (ret != DAUDIO_HDF_SUCCESS) {
        return ret;
    }
    *capability = record;
    // Example: A and B both miss port 3 and A stores first. B then finds A's record, sets A's
    // array aside and stores its own, so both callers keep a readable array.
    std::lock_guard<std::mutex> lock(context->devMapMtx_);
    auto stored = context->caps_.find(port->portId);
    if (stored != context->caps_.end()) {
        // A concurrent query stored its record first. Its formats array was
        // handed out too, so it lives on until the adapter goes.
        context->replacedFormats_.push_back(stored->second.formats);
        stored->second = record;
    } else {
        context->caps_.emplace(port->portId, record);
    }
    return DAUDIO_HDF_SUCCESS;
}

int32_t SetPassthroughModeInternal(::AudioAdapter* adapter, const ::AudioPort* port, ::AudioPortPassthroughMode mode)
{
    ADAPTER_CHECK("SetPassthroughModeInternal", adapter, port != nullptr && port->portName != nullptr);
    HAL::AudioPort portHal;
    ConvertPort(*port, portHal);
    // The mode is cast by number without a range check, so the service has to judge unknown
    // values.
    return ContextOf(adapter)->proxy_->SetPassthroughMode(portHal, static_cast<HAL::AudioPortPassthroughMode>(mode));
}

int32_t GetPassthroughModeInternal(::AudioAdapter* adapter, const ::AudioPort* port, ::AudioPortPassthroughMode* mode)
{
    ADAPTER_CHECK("GetPassthroughModeInternal", adapter,
                  port != nullptr && port->portName != nullptr && mode != nullptr);
    HAL::AudioPort portHal;
    ConvertPort(*port, portHal);
    // Starts from the caller's value, so a proxy that sets nothing leaves the mode as it was. The
    // result is written back even when the call fails.
    HAL::AudioPortPassthroughMode modeHal = static_cast<HAL::AudioPortPassthroughMode>(*mode);
    int32_t ret = ContextOf(adapter)->proxy_->GetPassthroughMode(portHal, modeHal);
    *mode = static_cast<::AudioPortPassthroughMode>(modeHal);
    return ret;
}

int32_t UpdateAudioRouteInternal(::AudioAdapter* adapter, const ::AudioRoute* route, int32_t* routeHandle)
{
    if (adapter == nullptr || route == nullptr || routeHandle == nullptr) {
        DAUDIO_LOGE(ADAPTER_TAG, "UpdateAudioRouteInternal", "Address pointer is null");
        return DAUDIO_HDF_ERR_INVALID_PARAM;
    }
    HAL::AudioRoute routeHal;
    ConvertAudioRoute(*route, routeHal);
    AudioAdapterContext* context = ContextOf(adapter);
    if (context->proxy_ == nullptr) {
        DAUDIO_LOGE(ADAPTER_TAG, "UpdateAudioRouteInternal", "Address pointer is null");
        return DAUDIO_HDF_ERR_MALLOC_FAIL;
    }
    // Gives the caller -1 rather than an undefined number when the service fails without setting a
    // handle.
    int32_t handle = -1;
    int32_t ret = context->proxy_->UpdateAudioRoute(routeHal, handle);
    *routeHandle = handle;
    return ret;
}

int32_t ReleaseAudioRouteInternal(::AudioAdapter* adapter, int32_t routeHandle)
{
    ADAPTER_CHECK("ReleaseAudioRouteInternal", adapter, true);
    // The handle is not checked here; no list of routes is kept in the context.
    return ContextOf(adapter)->proxy_->ReleaseAudioRoute(routeHandle);
}

int32_t SetExtraParamsInternal(::AudioAdapter* adapter, ::AudioExtParamKey key, const char* condition,
                               const char* value)
{
    // Both texts must be non-null because building a std::string from a null pointer is undefined.
    ADAPTER_CHECK("SetExtraParamsInternal", adapter, condition != nullptr && value != nullptr);
    return ContextOf(adapter)->proxy_->SetExtraParams(static_cast<HAL::AudioExtParamKey>(key), std::string(condition),
                                                      std::string(value));
}

int32_t GetExtraParamsInternal(::AudioAdapter* adapter, ::AudioExtParamKey key, const char* condition, char* value,
                               int32_t length)
{
    ADAPTER_CHECK("GetExtraParamsInternal", adapter, condition != nullptr && value != nullptr);
    std::string valueHal;
    int32_t ret =
        ContextOf(adapter)->proxy_->GetExtraParams(static_cast<HAL::AudioExtParamKey>(key), condition, valueHal);
    // value is left untouched when the service fails.
    if (ret != DAUDIO_HDF_SUCCESS) {
        return ret;
    }
    // A length of 0 or less is a destination of size 0: the copy refuses it
    // without touching the buffer.
    size_t destMax = length > 0 ? static_cast<size_t>(length) : 0;
    // The terminator needs room too: "abc" fits a length of 4 but not 3. c_str() ends the copy at
    // the first zero byte, so anything after it in the answer is lost. The copy's own error code
    // is logged, and the caller gets DAUDIO_HDF_FAILURE.
    ret = strcpy_s(value, destMax, valueHal.c_str());
    if (ret != EOK) {
        DAUDIO_LOGE(ADAPTER_TAG, "GetExtraParamsInternal", "Strcpy_s failed!, ret: %d", ret);
        return DAUDIO_HDF_FAILURE;
    }
    return DAUDIO_HDF_SUCCESS;
}

int32_t RegExtraParamObserverInternal(::AudioAdapter* adapter, ::ParamCallback callback, void* cookie)
{
    ADAPTER_CHECK("RegExtraParamObserverInternal", adapter, callback != nullptr);
    AudioAdapterContext* context = ContextOf(adapter);
    std::lock_guard<std::mutex> lock(context->devMapMtx_);
    // Registering the same callback again succeeds without a service call. The cookie is not
    // compared, so the one from the first registration stays in use.
    if (context->callbackInternal_ != nullptr && context->callback_ == callback) {
        return DAUDIO_HDF_SUCCESS;
    }
    // Drops the previous observer before the new one is registered, so a failure from here on
    // leaves the adapter with none.
    context->callbackInternal_.reset(new (std::nothrow) AudioParamCallbackContext(callback, cookie));
    // Either the context or the stub inside it can be missing, and the stub is needed for the call
    // below.
    if (context->callbackInternal_ == nullptr || context->callbackInternal_->callbackStub_ == nullptr) {
        context->callbackInternal_.reset();
        return DAUDIO_HDF_FAILURE;
    }
    // Only a placeholder goes to the service; the caller's cookie stays in the callback context.
    int8_t cookieHal = 0;
    int32_t ret = context->proxy_->RegExtraParamObserver(context->callbackInternal_->callbackStub_, cookieHal);
    if (ret == DAUDIO_HDF_SUCCESS) {
        context->callback_ = callback;
    } else {
        // callback_ may still hold an earlier callback, but the null callbackInternal_ keeps the
        // test above from matching it, so a retry does register.
        context->callbackInternal_.reset();
    }
    return ret;
}
}  // namespace

// Clears the table before filling it, so the slots not set here, such as SetMicMute and
// GetDeviceStatus, are null and not random addresses.
AudioAdapterContext::AudioAdapterContext()
{
    instance_ = {};
    instance_.InitAllPorts = InitAllPortsInternal;
    instance_.CreateRender = CreateRenderInternal;
    instance_.DestroyRender = DestroyRenderInternal;
    instance_.CreateCapture = CreateCaptureInternal;
    instance_.DestroyCapture = DestroyCaptureInternal;
    instance_.GetPortCapability = GetPortCapabilityInternal;
    instance_.SetPassthroughMode = SetPassthroughModeInternal;
    instance_.GetPassthroughMode = GetPassthroughModeInternal;
    instance_.UpdateAudioRoute = UpdateAudioRouteInternal;
    instance_.ReleaseAudioRoute = ReleaseAudioRouteInternal;
    instance_.SetExtraParams = SetExtraParamsInternal;
    instance_.GetExtraParams = GetExtraParamsInternal;
    instance_.RegExtraParamObserver = RegExtraParamObserverInternal;
}

// Releases the streams first and the adapter's proxy last. Every table and formats array that
// callers got from this adapter is invalid afterwards.
AudioAdapterContext::~AudioAdapterContext()
{
    captures_.clear();
    renders_.clear();
    // A replaced array sits in replacedFormats_ and no longer in caps_, so the two loops free each
    // array once.
    for (auto& cached : caps_) {
        free(cached.second.formats);
    }
    caps_.clear();
    for (uint32_t* formats : replacedFormats_) {
        free(formats);
    }
    replacedFormats_.clear();
    callbackInternal_.reset();
    proxy_ = nullptr;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(AudioAdapterContext, instance_) == 0, "the table is the context's first member");
#pragma GCC diagnostic pop

}  // namespace DistributedHardware
}  // namespace MIVO
