// A platform camera as a kit capture device, with its own capture thread.
#ifndef PORT_MEDIA_CAPTURE_VIDEO_MIVO_VIDEO_CAPTURE_DEVICE_MIVO_H
#define PORT_MEDIA_CAPTURE_VIDEO_MIVO_VIDEO_CAPTURE_DEVICE_MIVO_H

#include <memory>
#include <vector>

#include "base/task.h"
#include "camera_manager_adapter.h"
#include "media/capture/video_capture_device.h"

namespace media {

class MIVOCaptureDelegate;

class VideoCaptureDeviceMIVO : public VideoCaptureDevice {
public:
    VideoCaptureDeviceMIVO(MIVO::Pexa::CameraManagerAdapter* camera, const VideoCaptureDeviceDescriptor& descriptor);
    ~VideoCaptureDeviceMIVO() override;

    void AllocateAndStart(const VideoCaptureParams& params, std::unique_ptr<Client> client) override;
    void StopAndDeAllocate() override;
    void TakePhoto(TakePhotoCallback callback) override;
    void GetPhotoState(GetPhotoStateCallback callback) override;
    void SetPhotoOptions(PhotoSettings settings, SetPhotoOptionsCallback callback) override;
    void MaybeSuspend() override;
    void Resume() override;

    size_t pending_requests_for_testing() const { return photo_requests_queue_.size(); }

private:
    // Runs op on the delegate on the capture thread, or keeps it pending.
    void PostOrQueue(std::function<void(MIVOCaptureDelegate&)> op);

    MIVO::Pexa::CameraManagerAdapter* camera_;
    VideoCaptureDeviceDescriptor descriptor_;
    base::Thread capture_thread_;
    std::shared_ptr<MIVOCaptureDelegate> capture_impl_;
    // Requests made with no capture thread; never run, freed with the device.
    std::vector<base::OnceClosure> photo_requests_queue_;
};

}  // namespace media

#endif
