// Platform camera status changes, posted to the device factory's sequence.
#ifndef PORT_MEDIA_CAPTURE_VIDEO_MIVO_VIDEO_CAPTURE_STATUS_CALLBACK_LISTENER_MIVO_H
#define PORT_MEDIA_CAPTURE_VIDEO_MIVO_VIDEO_CAPTURE_STATUS_CALLBACK_LISTENER_MIVO_H

#include <functional>
#include <memory>
#include <string>

#include "base/task.h"
#include "camera_manager_adapter.h"

namespace media {

class VideoCaptureStatusCallbackListenerMIVO : public MIVO::Pexa::CameraStatusCallbackAdapter {
public:
    // Runs on task_runner while alive still holds.
    using Handler = std::function<void(int32_t status, const std::string& device_id)>;
    VideoCaptureStatusCallbackListenerMIVO(std::shared_ptr<base::TaskRunner> task_runner, std::weak_ptr<void> alive,
                                           Handler handler);
    void OnCameraStatusChanged(MIVO::Pexa::CameraStatusAdapter status, std::string device_id) override;

private:
    std::shared_ptr<base::TaskRunner> task_runner_;
    std::weak_ptr<void> alive_;
    Handler handler_;
};

}  // namespace media

#endif
