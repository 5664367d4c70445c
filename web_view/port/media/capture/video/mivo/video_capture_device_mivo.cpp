/*
 * Runs a MIVOCaptureDelegate on a dedicated capture thread and forwards device calls to it as
 * posted tasks. AllocateAndStart starts the thread, makes the delegate and hands it the client;
 * photo, suspend and resume calls go through PostOrQueue; StopAndDeAllocate posts the teardown and
 * then stops the thread. The device owns the delegate through capture_impl_, while start and
 * request tasks hold it weakly and do nothing once it is gone.
 */
#include "port/media/capture/video/mivo/video_capture_device_mivo.h"

#include "base/logging.h"
#include "port/media/capture/video/mivo/mivo_capture_delegate.h"

namespace media {

VideoCaptureDeviceMIVO::VideoCaptureDeviceMIVO(MIVO::Pexa::CameraManagerAdapter* camera,
                                               const VideoCaptureDeviceDescriptor& descriptor)
    : camera_(camera), descriptor_(descriptor), capture_thread_("MIVOCaptureThread")
{
}

VideoCaptureDeviceMIVO::~VideoCaptureDeviceMIVO()
{
    // Covers a device destroyed while still capturing; after an earlier stop the thread is not
    // running and this only logs.
    StopAndDeAllocate();
}

void VideoCaptureDeviceMIVO::AllocateAndStart(const VideoCaptureParams& params, std::unique_ptr<Client> client)
{
    // A running thread marks the device as started, so a second call returns here and its client
    // is destroyed unused.
    if (capture_thread_.IsRunning()) return;
    if (!capture_thread_.Start()) {
        LOG(ERROR) << "capture impl is null";
        return;
    }
    const VideoCaptureFormat& format = params.requested_format;
    LOG(INFO) << "VideoCaptureDeviceMIVO::AllocateAndStart: " << ", device_id: " << descriptor_.device_id
              << ", facing: " << descriptor_.facing << ", width: " << format.width << ", height: " << format.height
              << ", frame_rate: " << format.frame_rate << ", pixel_format: " << format.pixel_format
              << ", buffer_type: " << params.buffer_type
              << ", resolution_change_policy: " << params.resolution_change_policy
              << ", power_line_frequency: " << params.power_line_frequency
              << ", enable_face_detection: " << params.enable_face_detection;
    if (camera_) {
        capture_impl_ = std::make_shared<MIVOCaptureDelegate>(camera_, descriptor_, capture_thread_.task_runner(),
                                                              params);
    }
    if (!capture_impl_) {
        LOG(ERROR) << "capture impl is null";
        return;
    }
    // Posted tasks must be copyable and a unique_ptr is not, so the client sits in a shared holder
    // and is moved out when the task runs.
    auto held = std::make_shared<std::unique_ptr<Client>>(std::move(client));
    std::weak_ptr<MIVOCaptureDelegate> delegate = capture_impl_;
    capture_thread_.task_runner()->PostTask([delegate, held] {
        if (auto live = delegate.lock()) live->AllocateAndStart(std::move(*held));
    });
}

void VideoCaptureDeviceMIVO::StopAndDeAllocate()
{
    LOG(INFO) << "StopAndDeAllocate";
    if (!capture_thread_.IsRunning()) return;
    if (capture_impl_) {
        // The delegate is stopped and dropped on its own thread, before the thread ends.
        auto owned = std::make_shared<std::shared_ptr<MIVOCaptureDelegate>>(std::move(capture_impl_));
        capture_thread_.task_runner()->PostTask([owned] {
            (*owned)->StopAndDeAllocate();
            // Clearing the shared holder drops the device's reference here, on the capture thread,
            // rather than wherever the last copy of the task is destroyed.
            owned->reset();
        });
    }
    capture_thread_.Stop();
}

void VideoCaptureDeviceMIVO::PostOrQueue(std::function<void(MIVOCaptureDelegate&)> op)
{
    // Empty when there is no delegate; lock() then yields null and op is skipped. A weak reference
    // also keeps a waiting task from prolonging the delegate's life.
    std::weak_ptr<MIVOCaptureDelegate> delegate = capture_impl_;
    base::OnceClosure task = [delegate, op] {
        if (auto live = delegate.lock()) op(*live);
    };
    if (capture_thread_.IsRunning()) {
        capture_thread_.task_runner()->PostTask(std::move(task));
    } else {
        photo_requests_queue_.push_back(std::move(task));
    }
}

void VideoCaptureDeviceMIVO::TakePhoto(TakePhotoCallback callback)
{
    PostOrQueue([callback](MIVOCaptureDelegate& d) { d.TakePhoto(callback); });
}

void VideoCaptureDeviceMIVO::GetPhotoState(GetPhotoStateCallback callback)
{
    PostOrQueue([callback](MIVOCaptureDelegate& d) { d.GetPhotoState(callback); });
}

void VideoCaptureDeviceMIVO::SetPhotoOptions(PhotoSettings settings, SetPhotoOptionsCallback callback)
{
    PostOrQueue([settings, callback](MIVOCaptureDelegate& d) { d.SetPhotoOptions(settings, callback); });
}

void VideoCaptureDeviceMIVO::MaybeSuspend()
{
    PostOrQueue([](MIVOCaptureDelegate& d) { d.MaybeSuspend(); });
}

void VideoCaptureDeviceMIVO::Resume()
{
    PostOrQueue([](MIVOCaptureDelegate& d) { d.Resume(); });
}

}  // namespace media
