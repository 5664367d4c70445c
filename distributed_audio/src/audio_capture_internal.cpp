/*
 * Serves a capture stream to C callers through a table of function pointers backed by a remote
 * proxy. The constructor fills the table, and proxy_ must be set afterwards before the slots
 * defined here can work. Each of these finds its context from the table pointer, checks arguments
 * and proxy, makes the remote call and converts the reply only on success. They take no lock.
 */
#include "audio_capture_internal.h"

#include <cerrno>
#include <cstddef>
#include <vector>

#include "audio_stream_groups.h"

namespace MIVO {
namespace DistributedHardware {
namespace {
#define CAPTURE_TAG "DAudioCaptureInternal"

// Returns from the enclosing function on failure. The null test has to come first because the
// second test already reads proxy_ through the pointer; bad arguments give -44001, a missing proxy
// its own code.
#define CAPTURE_CHECK(function, capture, condition)                                \
    do {                                                                           \
        if ((capture) == nullptr || !(condition)) {                                \
            DAUDIO_LOGE(CAPTURE_TAG, function, "Address pointer is null");         \
            return DAUDIO_HDF_ERR_INVALID_PARAM;                                   \
        }                                                                          \
        if (reinterpret_cast<AudioCaptureContext*>(capture)->proxy_ == nullptr) {  \
            DAUDIO_LOGE(CAPTURE_TAG, function, "Address pointer is null");         \
            return DAUDIO_HDF_ERR_MALLOC_FAIL;                                     \
        }                                                                          \
    } while (0)

AudioCaptureContext* ContextOf(::AudioCapture* capture)
{
    return reinterpret_cast<AudioCaptureContext*>(capture);
}

int32_t CaptureFrameInternal(::AudioCapture* capture, void* frame, uint64_t requestBytes, uint64_t* replyBytes)
{
    CAPTURE_CHECK("CaptureFrameInternal", capture, frame != nullptr && replyBytes != nullptr);
    std::vector<int8_t> frameHal;
    int32_t ret = DAUDIO_HDF_FAILURE;
    // The reply vector grows during this call, so memory can run out here; the exception must not
    // escape through a C function pointer.
    try {
        ret = ContextOf(capture)->proxy_->CaptureFrame(frameHal, *replyBytes);
    } catch (const std::bad_alloc&) {
        DAUDIO_LOGE(CAPTURE_TAG, "CaptureFrameInternal", "Failed to capture frames.");
        return DAUDIO_HDF_FAILURE;
    }
    if (ret != DAUDIO_HDF_SUCCESS) {
        DAUDIO_LOGE(CAPTURE_TAG, "CaptureFrameInternal", "Failed to capture frames.");
        return ret;
    }
    // A frame shorter than the request copies nothing: every success means
    // the whole request was filled.
    if (frameHal.size() < requestBytes) {
        DAUDIO_LOGE(CAPTURE_TAG, "CaptureFrameInternal", "Copy capture frame failed, error code %d.", ERANGE);
        return DAUDIO_HDF_FAILURE;
    }
    // With 4096 bytes requested, a reply of 4000 has already failed, while one of 5000 gives its
    // first 4096 and the rest is dropped. The caller's buffer must hold requestBytes, as that
    // number also serves as the destination size.
    ret = memcpy_s(frame, static_cast<size_t>(requestBytes), frameHal.data(), static_cast<size_t>(requestBytes));
    if (ret != EOK) {
        DAUDIO_LOGE(CAPTURE_TAG, "CaptureFrameInternal", "Copy capture frame failed, error code %d.", ret);
        return DAUDIO_HDF_FAILURE;
    }
    *replyBytes = requestBytes;
    return DAUDIO_HDF_SUCCESS;
}

int32_t GetCapturePositionInternal(::AudioCapture* capture, uint64_t* frames, ::AudioTimeStamp* time)
{
    CAPTURE_CHECK("GetCapturePositionInternal", capture, frames != nullptr && time != nullptr);
    HAL::AudioTimeStamp timeHal;
    int32_t ret = ContextOf(capture)->proxy_->GetCapturePosition(*frames, timeHal);
    if (ret != DAUDIO_HDF_SUCCESS) {
        DAUDIO_LOGE(CAPTURE_TAG, "GetCapturePositionInternal", "Failed to getr the capture position.");
        return ret;
    }
    ConvertTimeStamp(timeHal, *time);
    return DAUDIO_HDF_SUCCESS;
}
}  // namespace

AudioCaptureContext::AudioCaptureContext()
{
    // Clearing first makes a slot that nobody sets null rather than indeterminate.
    instance_ = {};
    SetStreamGroupSlots<AudioCaptureContext>(instance_);
    instance_.CaptureFrame = CaptureFrameInternal;
    instance_.GetCapturePosition = GetCapturePositionInternal;
}

AudioCaptureContext::~AudioCaptureContext()
{
    proxy_ = nullptr;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// ContextOf casts the table pointer without adjusting it, so a member placed before instance_ must
// stop the build.
static_assert(offsetof(AudioCaptureContext, instance_) == 0, "the table is the context's first member");
#pragma GCC diagnostic pop

}  // namespace DistributedHardware
}  // namespace MIVO
