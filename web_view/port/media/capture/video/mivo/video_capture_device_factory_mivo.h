// Platform cameras for the kit's capture stack: their list, their devices
// and the reaction to camera status changes.
#ifndef PORT_MEDIA_CAPTURE_VIDEO_MIVO_VIDEO_CAPTURE_DEVICE_FACTORY_MIVO_H
#define PORT_MEDIA_CAPTURE_VIDEO_MIVO_VIDEO_CAPTURE_DEVICE_FACTORY_MIVO_H

#include <memory>
#include <string>

#include "base/task.h"
#include "camera_manager_adapter.h"
#include "media/capture/video_capture_device.h"

namespace media {

class VideoCaptureStatusCallbackListenerMIVO;

class VideoCaptureDeviceFactoryMIVO : public VideoCaptureDeviceFactory {
public:
    // camera: the platform's camera manager when null (process-wide, not owned).
    explicit VideoCaptureDeviceFactoryMIVO(std::shared_ptr<base::TaskRunner> task_runner,
                                           MIVO::Pexa::CameraManagerAdapter* camera = nullptr);
    ~VideoCaptureDeviceFactoryMIVO() override;

    VideoCaptureErrorOrDevice CreateDevice(const VideoCaptureDeviceDescriptor& descriptor) override;
    void GetDevicesInfo(GetDevicesInfoCallback callback) override;

    // On the factory's task runner.
    void OnCameraStatusChanged(int32_t status, const std::string& device_id);

private:
    std::shared_ptr<base::TaskRunner> task_runner_;
    MIVO::Pexa::CameraManagerAdapter* camera_;
    std::shared_ptr<VideoCaptureStatusCallbackListenerMIVO> status_listener_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace media

#endif
