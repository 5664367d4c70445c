// The camera service: device records, one capture stream at a time, its
// frames in shared buffers, status changes and photo-state queries. The
// camera itself is the camera simulator process (README.md).
#ifndef MIVO_PEXA_CAMERA_MANAGER_ADAPTER_H
#define MIVO_PEXA_CAMERA_MANAGER_ADAPTER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {

// 0 a camera was added, 1 one was removed, 2 one is available again, 3 the
// camera is held elsewhere (or its service is gone).
enum class CameraStatusAdapter : int32_t { APPEAR = 0, DISAPPEAR = 1, AVAILABLE = 2, UNAVAILABLE = 3 };

enum class VideoPixelFormatAdapter : int32_t {
    FORMAT_RGBA_8888 = 0,
    FORMAT_YCBCR_420_888 = 1,
    FORMAT_YUV_420_SP = 2,  // NV21: the Y plane, then interleaved V and U
    FORMAT_JPEG = 3,
    FORMAT_UNKNOWN = 4,
};

struct FormatAdapter {
    int32_t width = 0;
    int32_t height = 0;
    float frameRate = 0;
    int32_t pixelFormat = 0;  // a VideoPixelFormatAdapter value
};

struct VideoDeviceDescriptorAdapter {
    std::string displayName;
    std::string deviceId;
    std::string modelId;
    bool panSupport = false;
    bool tiltSupport = false;
    bool zoomSupport = false;
    int32_t connectType = 0;  // 0 built in, 1 USB, 2 remote
    int32_t facing = 0;       // 0 none, 1 front (user), 2 back (environment)
    std::vector<FormatAdapter> supportCaptureFormats;
};

struct VideoCaptureParamsAdapter {
    uint32_t width = 0;
    uint32_t height = 0;
    float frameRate = 0;
    int32_t pixelFormat = 0;
    bool enableFaceDetection = false;
};

struct CameraRotationInfo {
    int32_t rotation = 0;  // degrees
    bool isFlipX = false;
    bool isFlipY = false;
};

struct VideoCaptureRangeAdapter {
    double min = 0;
    double max = 0;
    double step = 0;
    double current = 0;
};

enum class RangeIDAdapter : int32_t { RANGE_ID_EXP_COMPENSATION = 0 };
// -1 unsupported, 0 locked, 1 auto, 2 continuous auto.
enum class ExposureModeAdapter : int32_t {
    EXPOSURE_MODE_UNSUPPORTED = -1, EXPOSURE_MODE_LOCKED = 0, EXPOSURE_MODE_AUTO = 1,
    EXPOSURE_MODE_CONTINUOUS_AUTO = 2,
};
enum class FocusModeAdapter : int32_t { FOCUS_MODE_MANUAL = 0, FOCUS_MODE_CONTINUOUS_AUTO = 1, FOCUS_MODE_AUTO = 2,
                                        FOCUS_MODE_LOCKED = 3 };
enum class FlashModeAdapter : int32_t { FLASH_MODE_CLOSE = 0, FLASH_MODE_OPEN = 1, FLASH_MODE_AUTO = 2 };
enum class CameraStopType : int32_t { TO_OTHERS = 0, NORMAL = 1 };

// One frame, mapped in this process until it is given back.
class CameraSurfaceBufferAdapter {
public:
    virtual ~CameraSurfaceBufferAdapter() = default;
    virtual int32_t GetFileDescriptor() = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    // Bytes per row of the Y plane.
    virtual int32_t GetStride() = 0;
    virtual int32_t GetFormat() = 0;
    virtual uint32_t GetSize() = 0;
    virtual uint8_t* GetBufferAddr() = 0;
    // The simulator's frame number, from 0 at each start.
    virtual uint64_t GetSequence() = 0;
};

class CameraSurfaceAdapter {
public:
    virtual ~CameraSurfaceAdapter() = default;
    // Gives the frame back to the camera (fence -1: none; otherwise the
    // surface owns it). 0 on success, -1 for a null buffer.
    virtual int32_t ReleaseBuffer(std::unique_ptr<CameraSurfaceBufferAdapter> buffer, int32_t fence) = 0;
};

// Called on the camera adapter's thread.
class CameraBufferListenerAdapter {
public:
    virtual ~CameraBufferListenerAdapter() = default;
    virtual void OnBufferAvailable(std::shared_ptr<CameraSurfaceAdapter> surface,
                                   std::unique_ptr<CameraSurfaceBufferAdapter> buffer,
                                   CameraRotationInfo rotationInfo) = 0;
    // The stream broke (the camera went away, or refused the start); no
    // frame follows until the session is restarted. Codes: CameraErrorCode.
    virtual void OnStreamError(int32_t errorCode) { (void)errorCode; }
};

enum CameraErrorCode : int32_t {
    CAMERA_ERROR_SERVICE_DIED = 1,
    CAMERA_ERROR_BUSY = 3,
    CAMERA_ERROR_BAD_FORMAT = 4,
};

// Called on the camera adapter's thread.
class CameraStatusCallbackAdapter {
public:
    virtual ~CameraStatusCallbackAdapter() = default;
    virtual void OnCameraStatusChanged(CameraStatusAdapter cameraStatusAdapter, std::string callBackDeviceId) = 0;
};

// Process-wide. Int32 results are 0 on success.
class CameraManagerAdapter {
public:
    virtual ~CameraManagerAdapter() = default;
    // Connects to the camera and keeps the status callback; -1 when the
    // camera cannot be reached now (the adapter keeps trying, and reports
    // AVAILABLE once it can).
    virtual int32_t Create(std::shared_ptr<CameraStatusCallbackAdapter> cameraStatusCallback) = 0;
    // Stops a stream, forgets the callbacks and disconnects.
    virtual int32_t ReleaseCameraManger() = 0;
    // The devices in the camera's order (empty without a camera).
    virtual void GetDevicesInfo(std::vector<std::shared_ptr<VideoDeviceDescriptorAdapter>>& devicesDiscriptor) = 0;
    virtual int32_t GetCameraStatus() = 0;
    virtual void SetCameraStatus(CameraStatusAdapter status) = 0;
    // Size and format must be one of the device's formats.
    virtual int32_t StartStream(const std::string& deviceId, const VideoCaptureParamsAdapter& captureParams,
                                std::shared_ptr<CameraBufferListenerAdapter> listener) = 0;
    virtual int32_t StopSession(CameraStopType stopType) = 0;
    // Starts the stream of the capture task again; -1 without a task or a camera.
    virtual int32_t RestartSession() = 0;
    virtual bool IsExistCaptureTask() = 0;
    virtual std::string GetCurrentDeviceId() = 0;
    virtual int32_t GetExposureModes(std::vector<ExposureModeAdapter>& exposureModesAdapter) = 0;
    virtual int32_t GetCurrentExposureMode(ExposureModeAdapter& exposureModeAdapter) = 0;
    virtual int32_t GetCaptionRangeById(RangeIDAdapter rangeId, VideoCaptureRangeAdapter& rangeVal) = 0;
    virtual bool IsFocusModeSupported(FocusModeAdapter focusMode) = 0;
    virtual FocusModeAdapter GetCurrentFocusMode() = 0;
    virtual bool IsFlashModeSupported(FlashModeAdapter flashMode) = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_CAMERA_MANAGER_ADAPTER_H
