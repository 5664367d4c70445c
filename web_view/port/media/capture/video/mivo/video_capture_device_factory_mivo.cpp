/*
 * Lists the platform's cameras, makes capture devices for them and follows their status. The
 * constructor registers a listener with the camera manager, and its events reach
 * OnCameraStatusChanged, which stops or restarts the session and announces device changes. The
 * lists are read from the manager on each call and not cached. Without a camera manager, listing
 * gives an empty list and creation gives an error.
 */
#include "port/media/capture/video/mivo/video_capture_device_factory_mivo.h"

#include <algorithm>

#include "base/logging.h"
#include "base/system_monitor.h"
#include "mivo_adapter_helper.h"
#include "port/media/capture/video/mivo/video_capture_common_mivo.h"
#include "port/media/capture/video/mivo/video_capture_device_mivo.h"
#include "port/media/capture/video/mivo/video_capture_status_callback_listener_mivo.h"

namespace media {

using namespace MIVO::Pexa;

VideoCaptureDeviceFactoryMIVO::VideoCaptureDeviceFactoryMIVO(std::shared_ptr<base::TaskRunner> task_runner,
                                                             CameraManagerAdapter* camera)
    : task_runner_(std::move(task_runner)),
      camera_(camera ? camera : MivoAdapterHelper::GetInstance()->GetCameraManagerAdapter())
{
    // The callback holds a bare this, so the listener also gets a weak reference to alive_ that
    // tells whether the factory still exists. alive_ is declared after status_listener_, which is
    // why the listener is made here in the body, when all members are initialised.
    status_listener_ = std::make_shared<VideoCaptureStatusCallbackListenerMIVO>(
        task_runner_, std::weak_ptr<void>(alive_),
        [this](int32_t status, const std::string& id) { OnCameraStatusChanged(status, id); });
    if (camera_) camera_->Create(status_listener_);
}

VideoCaptureDeviceFactoryMIVO::~VideoCaptureDeviceFactoryMIVO()
{
    LOG(INFO) << "~VideoCaptureDeviceFactoryMIVO";
    // Comes first, so that a status event arriving during or after the release below finds the
    // token expired and does not reach a factory being destroyed.
    alive_.reset();
    if (camera_) camera_->ReleaseCameraManger();
}

// Looks the id up again in the present list, so a descriptor of a camera that has since been
// removed yields the error and no device. The new device shares this factory's camera manager
// pointer.
VideoCaptureErrorOrDevice VideoCaptureDeviceFactoryMIVO::CreateDevice(const VideoCaptureDeviceDescriptor& descriptor)
{
    LOG(INFO) << "VideoCaptureDeviceFactoryMIVO::CreateDevice id: " << descriptor.device_id;
    VideoCaptureErrorOrDevice result;
    std::vector<std::shared_ptr<VideoDeviceDescriptorAdapter>> devices;
    if (camera_) camera_->GetDevicesInfo(devices);
    for (const auto& device : devices) {
        if (device && device->deviceId == descriptor.device_id) {
            result.device = std::make_unique<VideoCaptureDeviceMIVO>(camera_, descriptor);
            return result;
        }
    }
    LOG(INFO) << "device_id can not be create";
    result.error = kVideoCaptureDeviceFactoryMivoCreateDeviceFailed;
    return result;
}

void VideoCaptureDeviceFactoryMIVO::GetDevicesInfo(GetDevicesInfoCallback callback)
{
    std::vector<std::shared_ptr<VideoDeviceDescriptorAdapter>> devices;
    if (camera_) camera_->GetDevicesInfo(devices);
    LOG(INFO) << "GetDevicesInfo size " << devices.size();
    std::vector<VideoCaptureDeviceInfo> infos;
    for (const auto& device : devices) {
        if (!device) continue;
        VideoCaptureDeviceInfo info;
        // Refers into info, so the log line below has to read it before info is moved into the
        // list.
        VideoCaptureDeviceDescriptor& d = info.descriptor;
        d.display_name = device->displayName;
        d.device_id = device->deviceId;
        d.capture_api = VideoCaptureApi::MIVO_API;
        d.control_support = VideoCaptureControlSupport{device->panSupport, device->tiltSupport, device->zoomSupport};
        d.transport_type = GetCameraTransportType(device->connectType);
        d.facing = GetCameraFacingMode(device->facing);
        for (const FormatAdapter& format : device->supportCaptureFormats) {
            // Negative sides are reported as 0, the same clamp the capture delegate applies when
            // it picks a format.
            info.supported_formats.push_back(VideoCaptureFormat{std::max(format.width, 0), std::max(format.height, 0),
                                                                format.frameRate,
                                                                GetCameraPixelFormatType(format.pixelFormat)});
        }
        LOG(INFO) << "GetDevicesInfo deviceId: " << d.device_id << ", pan: " << d.control_support.pan
                  << ", tilt: " << d.control_support.tilt << ", zoom: " << d.control_support.zoom
                  << ", facing_mode: " << d.facing;
        infos.push_back(std::move(info));
    }
    // Orders the list by descriptor and not by the platform's enumeration.
    std::sort(infos.begin(), infos.end(),
              [](const VideoCaptureDeviceInfo& a, const VideoCaptureDeviceInfo& b) { return a.descriptor < b.descriptor; });
    if (callback) callback(std::move(infos));
}

void VideoCaptureDeviceFactoryMIVO::OnCameraStatusChanged(int32_t status, const std::string& device_id)
{
    if (!camera_) return;
    std::string current = camera_->GetCurrentDeviceId();
    LOG(INFO) << "camera status changed, current_device_Id is " << current << ", callback_device_id is "
              << device_id;
    if (status == static_cast<int32_t>(CameraStatusAdapter::APPEAR) ||
        status == static_cast<int32_t>(CameraStatusAdapter::DISAPPEAR)) {
        // Only the loss of the camera in use stops the session; another camera's removal leaves it
        // running. The stop comes before the monitor is told, so its observers react to a session
        // already ended.
        if (status == static_cast<int32_t>(CameraStatusAdapter::DISAPPEAR) && device_id == current) {
            camera_->StopSession(CameraStopType::NORMAL);
        }
        if (base::SystemMonitor* monitor = base::SystemMonitor::Get()) {
            monitor->ProcessDevicesChanged(base::SystemMonitor::DEVTYPE_VIDEO_CAPTURE);
        }
    }
    LOG(INFO) << "camera status changed";
    if (status == static_cast<int32_t>(CameraStatusAdapter::AVAILABLE)) {
        camera_->SetCameraStatus(CameraStatusAdapter::AVAILABLE);
        // With no capture task there is nothing to bring back, and an idle camera is left alone.
        if (camera_->IsExistCaptureTask()) camera_->RestartSession();
    }
}

}  // namespace media
