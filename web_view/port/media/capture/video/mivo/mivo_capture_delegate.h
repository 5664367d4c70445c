// One capture session on the capture thread: picks the platform format,
// starts the platform stream and hands its buffers to the kit's client.
#ifndef PORT_MEDIA_CAPTURE_VIDEO_MIVO_MIVO_CAPTURE_DELEGATE_H
#define PORT_MEDIA_CAPTURE_VIDEO_MIVO_MIVO_CAPTURE_DELEGATE_H

#include <memory>
#include <vector>

#include "base/task.h"
#include "base/time.h"
#include "camera_manager_adapter.h"
#include "media/capture/video_capture_device.h"

namespace media {

class MIVOCaptureDelegate : public std::enable_shared_from_this<MIVOCaptureDelegate> {
public:
    MIVOCaptureDelegate(MIVO::Pexa::CameraManagerAdapter* camera, const VideoCaptureDeviceDescriptor& descriptor,
                        std::shared_ptr<base::TaskRunner> capture_task_runner, const VideoCaptureParams& params);
    ~MIVOCaptureDelegate();
    MIVOCaptureDelegate(const MIVOCaptureDelegate&) = delete;
    MIVOCaptureDelegate& operator=(const MIVOCaptureDelegate&) = delete;

    // Capture thread only.
    void AllocateAndStart(std::unique_ptr<VideoCaptureDevice::Client> client);
    void StopAndDeAllocate();
    void TakePhoto(VideoCaptureDevice::TakePhotoCallback callback);
    void GetPhotoState(VideoCaptureDevice::GetPhotoStateCallback callback);
    void SetPhotoOptions(PhotoSettings settings, VideoCaptureDevice::SetPhotoOptionsCallback callback);
    void MaybeSuspend();
    void Resume();
    void OnBufferAvailable(std::shared_ptr<MIVO::Pexa::CameraSurfaceAdapter> surface,
                           std::unique_ptr<MIVO::Pexa::CameraSurfaceBufferAdapter> buffer,
                           MIVO::Pexa::CameraRotationInfo rotation_info);

    bool is_capturing() const { return is_capturing_; }
    const VideoCaptureFormat& capture_format() const { return capture_format_; }

private:
    // The platform format closest to the requested size; false without one.
    bool TransToMIVOCaptureParams(MIVO::Pexa::VideoCaptureParamsAdapter& out);

    MIVO::Pexa::CameraManagerAdapter* camera_;
    std::shared_ptr<base::TaskRunner> capture_task_runner_;
    VideoCaptureDeviceDescriptor descriptor_;
    VideoCaptureParams params_;
    std::unique_ptr<VideoCaptureDevice::Client> client_;
    VideoCaptureFormat capture_format_;
    bool is_capturing_ = false;
    base::TimeTicks first_ref_time_;
    // Never answered: the platform takes no photos; freed with the delegate.
    std::vector<VideoCaptureDevice::TakePhotoCallback> take_photo_callbacks_;
};

}  // namespace media

#endif
