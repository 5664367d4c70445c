/*
 * Runs a camera session from format choice to photo state. AllocateAndStart matches the requested
 * size against the device's formats, starts the platform stream with a listener that knows this
 * object weakly, and records the format in use. OnBufferAvailable then stamps each buffer, passes
 * its bytes to the client and returns it to its surface. is_capturing_ is set only by a successful
 * start and gates stopping, suspending, resuming and the photo queries. The object must be owned
 * by a shared_ptr before it is started, because the listener is given weak_from_this.
 */
#include "port/media/capture/video/mivo/mivo_capture_delegate.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "base/logging.h"
#include "port/media/capture/video/mivo/video_capture_common_mivo.h"
#include "port/media/capture/video/mivo/video_capture_surface_buffer_listener_mivo.h"

namespace media {

using namespace MIVO::Pexa;

MIVOCaptureDelegate::MIVOCaptureDelegate(CameraManagerAdapter* camera, const VideoCaptureDeviceDescriptor& descriptor,
                                         std::shared_ptr<base::TaskRunner> capture_task_runner,
                                         const VideoCaptureParams& params)
    : camera_(camera), capture_task_runner_(std::move(capture_task_runner)), descriptor_(descriptor), params_(params)
{
}

MIVOCaptureDelegate::~MIVOCaptureDelegate() = default;

// Picks the format with the smallest sum of width and height differences; the frame rate is copied
// from the request and plays no part in the choice. For a request of 1280x720, 1920x1080 scores
// 640 + 360 = 1000 and 640x480 scores 640 + 240 = 880, so 640x480 wins. On a tie the earlier
// format stays, since only a strictly smaller score replaces it. out is written only on success.
bool MIVOCaptureDelegate::TransToMIVOCaptureParams(VideoCaptureParamsAdapter& out)
{
    std::vector<std::shared_ptr<VideoDeviceDescriptorAdapter>> devices;
    camera_->GetDevicesInfo(devices);
    // Points into a format list owned by devices, so devices must stay alive and unchanged until
    // the fields have been copied to out.
    const FormatAdapter* chosen = nullptr;
    bool exact = false;
    for (const auto& device : devices) {
        if (!device || device->deviceId != descriptor_.device_id) continue;
        LOG(INFO) << "TransToMIVOCaptrueParams " << device->deviceId;
        // 64 bits: the platform's sides are any int32 values.
        int64_t best = std::numeric_limits<int64_t>::max();
        for (const FormatAdapter& format : device->supportCaptureFormats) {
            int64_t diff = std::llabs(static_cast<int64_t>(format.width) - params_.requested_format.width) +
                           std::llabs(static_cast<int64_t>(format.height) - params_.requested_format.height);
            LOG(DEBUG) << "support width: " << format.width << ", height: " << format.height << ", diff: " << diff;
            if (diff == 0) {
                LOG(INFO) << "no need match other size, current width: " << format.width
                          << ", height: " << format.height;
                chosen = &format;
                exact = true;
                break;
            }
            if (diff < best) {
                best = diff;
                chosen = &format;
            }
        }
        // The device was found but lists no formats; looking at further devices would not help, so
        // this ends in the failure below.
        if (!chosen) break;
        if (!exact) LOG(INFO) << "matched width: " << chosen->width << ", height: " << chosen->height;
        // A negative side becomes 0; cast directly, -1 would turn into 4294967295.
        out.width = static_cast<uint32_t>(std::max(chosen->width, 0));
        out.height = static_cast<uint32_t>(std::max(chosen->height, 0));
        out.frameRate = params_.requested_format.frame_rate;
        out.pixelFormat = chosen->pixelFormat;
        out.enableFaceDetection = params_.enable_face_detection;
        return true;
    }
    LOG(ERROR) << "can not find matched pixelformat";
    LOG(ERROR) << "can not find matched parameter";
    return false;
}

void MIVOCaptureDelegate::AllocateAndStart(std::unique_ptr<VideoCaptureDevice::Client> client)
{
    client_ = std::move(client);
    if (camera_->GetCameraStatus() == static_cast<int32_t>(CameraStatusAdapter::UNAVAILABLE)) {
        LOG(ERROR) << "camera is not closed";
        LOG(ERROR) << "start stream failed";
        return;
    }
    VideoCaptureParamsAdapter capture_params;
    if (!TransToMIVOCaptureParams(capture_params)) {
        LOG(ERROR) << "start stream failed";
        return;
    }
    // The weak pointer keeps the listener from prolonging the delegate's life.
    auto listener = std::make_shared<VideoCaptureSurfaceBufferListenerMIVO>(capture_task_runner_, weak_from_this());
    if (camera_->StartStream(descriptor_.device_id, capture_params, listener) != 0) {
        LOG(ERROR) << "create and start session failed";
        LOG(ERROR) << "start stream failed";
        return;
    }
    LOG(INFO) << "create and start session success, deviceId = " << descriptor_.device_id;
    // The size is that of the chosen format, not of the request, because the client needs it to
    // read the bytes of each frame.
    capture_format_.width = static_cast<int>(capture_params.width);
    capture_format_.height = static_cast<int>(capture_params.height);
    capture_format_.frame_rate = params_.requested_format.frame_rate;
    capture_format_.pixel_format = GetCameraPixelFormatType(capture_params.pixelFormat);
    // Set, like the format, before OnStarted, so a client that calls back from there finds a
    // running capture and its real size.
    is_capturing_ = true;
    if (client_) client_->OnStarted();
}

// Can be called twice: the second call finds the flag cleared and the client gone, and does
// nothing but log. A buffer that still arrives afterwards is returned to its surface without being
// delivered.
void MIVOCaptureDelegate::StopAndDeAllocate()
{
    LOG(INFO) << "MIVOCaptureDelegate::StopAndDeAllocate";
    if (is_capturing_) {
        is_capturing_ = false;
        LOG(INFO) << "StopStream";
        camera_->StopSession(CameraStopType::NORMAL);
    }
    client_.reset();
}

void MIVOCaptureDelegate::OnBufferAvailable(std::shared_ptr<CameraSurfaceAdapter> surface,
                                            std::unique_ptr<CameraSurfaceBufferAdapter> buffer,
                                            CameraRotationInfo rotation_info)
{
    if (!buffer) return;
    base::TimeTicks now = base::TimeTicks::Now();
    // The first buffer sets the origin and gets timestamp 0; later ones carry the time elapsed
    // since then.
    if (first_ref_time_.is_null()) first_ref_time_ = now;
    base::TimeDelta timestamp = now - first_ref_time_;

    int rotation = rotation_info.rotation;
    // For a camera facing the environment the quarter turns change places, 90 becoming 270 and 270
    // becoming 90, while 0 and 180 stay as they are.
    if (descriptor_.facing == MEDIA_VIDEO_FACING_ENVIRONMENT) {
        if (rotation == 90) {
            rotation = 270;
        } else if (rotation == 270) {
            rotation = 90;
        }
    }
    if (client_) {
        uint32_t size = buffer->GetSize();
        // The client takes a signed length. A size above the int maximum is passed as 0, since a
        // cast could make it negative.
        int length = size > static_cast<uint32_t>(std::numeric_limits<int>::max()) ? 0 : static_cast<int>(size);
        client_->OnIncomingCapturedData(buffer->GetBufferAddr(), length, capture_format_, rotation,
                                        rotation_info.isFlipY, now, timestamp, 0);
    } else {
        LOG(DEBUG) << "OnBufferAvailable client is nullptr";
    }
    // Done with or without a client, so that the surface gets its buffer back. It must follow the
    // client call, which reads from the buffer's address; that address is not to be used once the
    // buffer is released. Without a surface the buffer is simply destroyed on return.
    if (!surface || surface->ReleaseBuffer(std::move(buffer), -1) != 0) {
        LOG(DEBUG) << "OnBufferAvailable ReleaseBuffer failed";
    }
}

// Answers only while capturing; otherwise the callback is dropped without being run. A platform
// query that fails leaves its part of the state at the defaults, and the callback still gets the
// rest. The exposure queries depend on each other: the current mode is read only if the list was,
// and the compensation range only if the current mode was.
void MIVOCaptureDelegate::GetPhotoState(VideoCaptureDevice::GetPhotoStateCallback callback)
{
    if (!is_capturing_ || !callback) return;
    PhotoState state;
    std::vector<ExposureModeAdapter> modes;
    ExposureModeAdapter current = ExposureModeAdapter::EXPOSURE_MODE_UNSUPPORTED;
    if (camera_->GetExposureModes(modes) != 0) {
        LOG(ERROR) << "get exposure mode failed";
    } else {
        // The reported codes that name a mode, each once.
        for (ExposureModeAdapter code : modes) {
            MeteringMode mode = GetCameraExposureMode(static_cast<int32_t>(code));
            // Several codes can map to one mode, hence the search. Codes -1, 0, 1 and 2 give just
            // single shot and continuous: -1 maps to none, and 2 repeats the mode of 1.
            if (mode != METERING_NONE && std::find(state.supported_exposure_modes.begin(),
                                                   state.supported_exposure_modes.end(),
                                                   mode) == state.supported_exposure_modes.end()) {
                state.supported_exposure_modes.push_back(mode);
            }
        }
        if (camera_->GetCurrentExposureMode(current) != 0) {
            LOG(ERROR) << "get current exposure mode failed";
        } else {
            state.current_exposure_mode = GetCameraExposureMode(static_cast<int32_t>(current));
            VideoCaptureRangeAdapter range;
            if (camera_->GetCaptionRangeById(RangeIDAdapter::RANGE_ID_EXP_COMPENSATION, range) != 0) {
                LOG(ERROR) << "get current caption range failed";
                // Clears whatever the failed call may have written, so the range reported is the
                // default one.
                range = VideoCaptureRangeAdapter();
            }
            state.exposure_compensation = PhotoRange{range.max, range.min, range.current, range.step};
        }
    }
    if (camera_->IsFocusModeSupported(FocusModeAdapter::FOCUS_MODE_MANUAL)) {
        state.supported_focus_modes.push_back(METERING_MANUAL);
    }
    if (camera_->IsFocusModeSupported(FocusModeAdapter::FOCUS_MODE_CONTINUOUS_AUTO)) {
        state.supported_focus_modes.push_back(METERING_CONTINUOUS);
    }
    switch (camera_->GetCurrentFocusMode()) {
        case FocusModeAdapter::FOCUS_MODE_MANUAL:
            state.current_focus_mode = METERING_MANUAL;
            break;
        // Both automatic modes are reported as continuous. A mode not listed here leaves the
        // default focus mode in place.
        case FocusModeAdapter::FOCUS_MODE_CONTINUOUS_AUTO:
        case FocusModeAdapter::FOCUS_MODE_AUTO:
            state.current_focus_mode = METERING_CONTINUOUS;
            break;
        default:
            break;
    }
    if (camera_->IsFlashModeSupported(FlashModeAdapter::FLASH_MODE_CLOSE)) state.fill_light_mode.push_back(FILL_LIGHT_OFF);
    if (camera_->IsFlashModeSupported(FlashModeAdapter::FLASH_MODE_OPEN)) state.fill_light_mode.push_back(FILL_LIGHT_FLASH);
    if (camera_->IsFlashModeSupported(FlashModeAdapter::FLASH_MODE_AUTO)) state.fill_light_mode.push_back(FILL_LIGHT_AUTO);
    double width = capture_format_.width;
    double height = capture_format_.height;
    // Maximum, minimum and current are the same and the step is 0, so the size reads as fixed: a
    // width of 1280 gives 1280, 1280, 1280, 0.
    state.width = PhotoRange{width, width, width, 0};
    state.height = PhotoRange{height, height, height, 0};
    callback(std::move(state));
}

void MIVOCaptureDelegate::SetPhotoOptions(PhotoSettings, VideoCaptureDevice::SetPhotoOptionsCallback callback)
{
    if (is_capturing_ && callback) callback(true);
}

void MIVOCaptureDelegate::TakePhoto(VideoCaptureDevice::TakePhotoCallback callback)
{
    take_photo_callbacks_.push_back(std::move(callback));
}

// Stops the platform session but leaves is_capturing_ true. Resume relies on that to restart the
// session, and StopAndDeAllocate to stop it for good.
void MIVOCaptureDelegate::MaybeSuspend()
{
    if (!is_capturing_) return;
    LOG(INFO) << "MaybeSuspend";
    camera_->StopSession(CameraStopType::NORMAL);
}

void MIVOCaptureDelegate::Resume()
{
    if (is_capturing_) camera_->RestartSession();
}

}  // namespace media
