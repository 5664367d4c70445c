/*
 * Turns each camera status callback into a task on the given runner, where the handler receives
 * the status as an int32_t together with the device id.
 */
#include "port/media/capture/video/mivo/video_capture_status_callback_listener_mivo.h"

namespace media {

VideoCaptureStatusCallbackListenerMIVO::VideoCaptureStatusCallbackListenerMIVO(
    std::shared_ptr<base::TaskRunner> task_runner, std::weak_ptr<void> alive, Handler handler)
    : task_runner_(std::move(task_runner)), alive_(std::move(alive)), handler_(std::move(handler))
{
}

// The task carries copies of alive_ and handler_ and not this, so it does not depend on the
// listener outliving it.
void VideoCaptureStatusCallbackListenerMIVO::OnCameraStatusChanged(MIVO::Pexa::CameraStatusAdapter status,
                                                                  std::string device_id)
{
    if (!task_runner_) return;
    // "OnCameraStatusChanged": dropped once the factory is gone.
    task_runner_->PostTask([alive = alive_, handler = handler_, code = static_cast<int32_t>(status),
                            id = std::move(device_id)] {
        if (alive.lock()) handler(code, id);
    });
}

}  // namespace media
