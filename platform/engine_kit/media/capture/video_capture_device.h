// The kit's video capture stack as a port sees it: device descriptors and
// formats, capture parameters, the photo state, the capture client a
// device delivers frames to, and the device factory.
#ifndef ENGINE_KIT_MEDIA_CAPTURE_VIDEO_CAPTURE_DEVICE_H
#define ENGINE_KIT_MEDIA_CAPTURE_VIDEO_CAPTURE_DEVICE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/time.h"

namespace media {

// Numbered as the kit's pixel formats.
enum VideoCapturePixelFormat : int32_t {
    CAPTURE_PIXEL_FORMAT_UNKNOWN = 0,
    CAPTURE_PIXEL_FORMAT_NV21 = 7,
    CAPTURE_PIXEL_FORMAT_MJPEG = 14,
    CAPTURE_PIXEL_FORMAT_YUV420P12 = 22,
    CAPTURE_PIXEL_FORMAT_ABGR = 27,
};

enum class VideoCaptureTransportType : int32_t { APPLE_USB_OR_BUILT_IN = 0, OTHER_TRANSPORT = 1 };
enum VideoFacingMode : int32_t { MEDIA_VIDEO_FACING_NONE = 0, MEDIA_VIDEO_FACING_USER = 1,
                                 MEDIA_VIDEO_FACING_ENVIRONMENT = 2 };
enum class VideoCaptureApi : int32_t { UNKNOWN = 0, MIVO_API = 1 };

// Kit error code of a factory that cannot make the requested device.
constexpr int32_t kVideoCaptureDeviceFactoryMivoCreateDeviceFailed = 139;

// A default-built format is 0x0 with an unknown pixel format, so it describes nothing usable until
// its fields are filled in.
struct VideoCaptureFormat {
    int width = 0;
    int height = 0;
    float frame_rate = 0;
    VideoCapturePixelFormat pixel_format = CAPTURE_PIXEL_FORMAT_UNKNOWN;
};

struct VideoCaptureControlSupport {
    bool pan = false;
    bool tilt = false;
    bool zoom = false;
};

// Ordering looks at facing, device_id and capture_api only. Two descriptors that differ just in
// name, model, transport or control support are equivalent, and a std::set would keep one of them.
struct VideoCaptureDeviceDescriptor {
    std::string display_name;
    std::string device_id;
    std::string model_id;
    VideoCaptureApi capture_api = VideoCaptureApi::UNKNOWN;
    VideoCaptureControlSupport control_support;
    VideoCaptureTransportType transport_type = VideoCaptureTransportType::OTHER_TRANSPORT;
    VideoFacingMode facing = MEDIA_VIDEO_FACING_NONE;

    // Front cameras first, then back ones, then the rest; then by id.
    bool operator<(const VideoCaptureDeviceDescriptor& other) const
    {
        // The enum's own values would put MEDIA_VIDEO_FACING_NONE (0) first, hence the remapping:
        // user 0, environment 1, everything else 2.
        auto rank = [](VideoFacingMode mode) {
            return mode == MEDIA_VIDEO_FACING_USER ? 0 : mode == MEDIA_VIDEO_FACING_ENVIRONMENT ? 1 : 2;
        };
        // Tuples compare left to right, so a front camera with id "5" precedes a back one with id
        // "0". Ids compare as text, which puts "10" before "2".
        return std::make_tuple(rank(facing), device_id, static_cast<int32_t>(capture_api)) <
               std::make_tuple(rank(other.facing), other.device_id, static_cast<int32_t>(other.capture_api));
    }
};

struct VideoCaptureDeviceInfo {
    VideoCaptureDeviceDescriptor descriptor;
    std::vector<VideoCaptureFormat> supported_formats;
};

struct VideoCaptureParams {
    VideoCaptureFormat requested_format;
    int32_t buffer_type = 0;
    int32_t resolution_change_policy = 0;
    int32_t power_line_frequency = 0;
    bool enable_face_detection = false;
};

// Photo capabilities, numbered as the kit's image-capture values.
enum MeteringMode : int32_t { METERING_NONE = 0, METERING_MANUAL = 1, METERING_SINGLE_SHOT = 2,
                              METERING_CONTINUOUS = 3 };
enum FillLightMode : int32_t { FILL_LIGHT_OFF = 0, FILL_LIGHT_AUTO = 1, FILL_LIGHT_FLASH = 2 };

// Left at its defaults, min equals max and step is 0, which leaves nothing to adjust.
struct PhotoRange {
    double max = 0;
    double min = 0;
    double current = 0;
    double step = 0;
};

// Defaults describe a camera with no photo controls: empty mode lists, METERING_NONE and zero
// ranges. Despite its singular name, fill_light_mode is a list, and unlike exposure and focus it
// has no field for the current mode.
struct PhotoState {
    std::vector<MeteringMode> supported_exposure_modes;
    MeteringMode current_exposure_mode = METERING_NONE;
    PhotoRange exposure_compensation;
    std::vector<MeteringMode> supported_focus_modes;
    MeteringMode current_focus_mode = METERING_NONE;
    std::vector<FillLightMode> fill_light_mode;
    PhotoRange width;
    PhotoRange height;
};

// Holds no options, so SetPhotoOptions conveys nothing but the request and its callback.
struct PhotoSettings {};
// Owns its bytes, so a photo does not depend on the buffer it was filled from.
struct Blob {
    std::string mime_type;
    std::vector<uint8_t> data;
};

// Only AllocateAndStart and StopAndDeAllocate must be implemented; the other operations default to
// doing nothing, so a port overrides just what its cameras support.
class VideoCaptureDevice {
public:
    // Receives the device's frames; called on the device's capture thread.
    class Client {
    public:
        // Virtual because the device holds its client as a std::unique_ptr to this base and
        // destroys it through that.
        virtual ~Client() = default;
        // length is passed separately because the size of an MJPEG frame cannot be worked out from
        // its width and height. reference_time is a point on the tick clock, while timestamp is a
        // time difference.
        virtual void OnIncomingCapturedData(const uint8_t* data, int length, const VideoCaptureFormat& format,
                                            int clockwise_rotation, bool flip_y, base::TimeTicks reference_time,
                                            base::TimeDelta timestamp, int frame_feedback_id) = 0;
        virtual void OnStarted() = 0;
    };

    using TakePhotoCallback = std::function<void(Blob)>;
    using GetPhotoStateCallback = std::function<void(PhotoState)>;
    using SetPhotoOptionsCallback = std::function<void(bool)>;

    virtual ~VideoCaptureDevice() = default;
    // Ownership of client moves to the device, so a caller that still needs to reach it must
    // arrange that before the call.
    virtual void AllocateAndStart(const VideoCaptureParams& params, std::unique_ptr<Client> client) = 0;
    virtual void StopAndDeAllocate() = 0;
    virtual void RequestRefreshFrame() {}
    virtual void OnUtilizationReport(int frame_feedback_id, double utilization)
    {
        (void)frame_feedback_id;
        (void)utilization;
    }
    // This default drops the callback without running it, as do the two photo methods below. A
    // caller must not count on an answer from a device that does not override them.
    virtual void TakePhoto(TakePhotoCallback callback) { (void)callback; }
    virtual void GetPhotoState(GetPhotoStateCallback callback) { (void)callback; }
    virtual void SetPhotoOptions(PhotoSettings settings, SetPhotoOptionsCallback callback)
    {
        (void)settings;
        (void)callback;
    }
    virtual void MaybeSuspend() {}
    virtual void Resume() {}
};

// A device, or the error code of a factory that could not make it.
struct VideoCaptureErrorOrDevice {
    // ok() tests this pointer alone and ignores error, so a factory reports failure by leaving
    // device null and setting error to say why.
    std::unique_ptr<VideoCaptureDevice> device;
    int32_t error = 0;
    bool ok() const { return device != nullptr; }
};

// The device list arrives through a callback and not as a return value, so callers should not
// assume it is there when GetDevicesInfo returns.
class VideoCaptureDeviceFactory {
public:
    using GetDevicesInfoCallback = std::function<void(std::vector<VideoCaptureDeviceInfo>)>;
    virtual ~VideoCaptureDeviceFactory() = default;
    virtual VideoCaptureErrorOrDevice CreateDevice(const VideoCaptureDeviceDescriptor& descriptor) = 0;
    virtual void GetDevicesInfo(GetDevicesInfoCallback callback) = 0;
};

}  // namespace media

#endif
