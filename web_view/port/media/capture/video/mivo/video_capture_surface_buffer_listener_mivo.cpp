#include "port/media/capture/video/mivo/video_capture_surface_buffer_listener_mivo.h"

#include "port/media/capture/video/mivo/mivo_capture_delegate.h"

namespace media {

VideoCaptureSurfaceBufferListenerMIVO::VideoCaptureSurfaceBufferListenerMIVO(
    std::shared_ptr<base::TaskRunner> task_runner, std::weak_ptr<MIVOCaptureDelegate> delegate)
    : task_runner_(std::move(task_runner)), delegate_(std::move(delegate))
{
}

void VideoCaptureSurfaceBufferListenerMIVO::OnBufferAvailable(
    std::shared_ptr<MIVO::Pexa::CameraSurfaceAdapter> surface,
    std::unique_ptr<MIVO::Pexa::CameraSurfaceBufferAdapter> buffer, MIVO::Pexa::CameraRotationInfo rotation_info)
{
    // std::function needs a copyable task, so the buffer travels in a shared holder.
    auto held = std::make_shared<std::unique_ptr<MIVO::Pexa::CameraSurfaceBufferAdapter>>(std::move(buffer));
    bool posted = task_runner_ && task_runner_->PostTask([delegate = delegate_, surface, held, rotation_info] {
        std::shared_ptr<MIVOCaptureDelegate> live = delegate.lock();
        if (live) {
            live->OnBufferAvailable(surface, std::move(*held), rotation_info);
        } else if (surface && *held) {
            surface->ReleaseBuffer(std::move(*held), -1);
        }
    });
    // A buffer the capture thread will never see still goes back to the camera.
    if (!posted && surface && *held) surface->ReleaseBuffer(std::move(*held), -1);
}

}  // namespace media
