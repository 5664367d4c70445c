// Platform camera buffers, posted to the capture thread.
#ifndef PORT_MEDIA_CAPTURE_VIDEO_MIVO_VIDEO_CAPTURE_SURFACE_BUFFER_LISTENER_MIVO_H
#define PORT_MEDIA_CAPTURE_VIDEO_MIVO_VIDEO_CAPTURE_SURFACE_BUFFER_LISTENER_MIVO_H

#include <memory>

#include "base/task.h"
#include "camera_manager_adapter.h"

namespace media {

class MIVOCaptureDelegate;

class VideoCaptureSurfaceBufferListenerMIVO : public MIVO::Pexa::CameraBufferListenerAdapter {
public:
    VideoCaptureSurfaceBufferListenerMIVO(std::shared_ptr<base::TaskRunner> task_runner,
                                          std::weak_ptr<MIVOCaptureDelegate> delegate);
    // Takes ownership of the buffer. It ends up with the delegate or, if the task cannot be posted
    // or the delegate is gone, goes back through the surface's ReleaseBuffer.
    void OnBufferAvailable(std::shared_ptr<MIVO::Pexa::CameraSurfaceAdapter> surface,
                           std::unique_ptr<MIVO::Pexa::CameraSurfaceBufferAdapter> buffer,
                           MIVO::Pexa::CameraRotationInfo rotation_info) override;

private:
    std::shared_ptr<base::TaskRunner> task_runner_;
    // Weak, so that a listener still held elsewhere does not keep the delegate alive; it is locked
    // only inside the posted task.
    std::weak_ptr<MIVOCaptureDelegate> delegate_;
};

}  // namespace media

#endif
