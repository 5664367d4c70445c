/*
 * Translates the platform's integer camera codes into the kit's enums through stateless switch
 * tables. The device factory uses them when it lists cameras, and the capture delegate when it
 * starts a stream or reads exposure modes. Each input yields a value, so callers have no failure
 * to handle.
 */
#include "port/media/capture/video/mivo/video_capture_common_mivo.h"

#include "base/logging.h"

namespace media {

VideoCaptureTransportType GetCameraTransportType(int32_t connect_type)
{
    switch (connect_type) {
        case 0:
        case 1:
            return VideoCaptureTransportType::APPLE_USB_OR_BUILT_IN;
        case 2:
            return VideoCaptureTransportType::OTHER_TRANSPORT;
        default:
            LOG(ERROR) << "concect type: " << connect_type << " not found.";
            return VideoCaptureTransportType::OTHER_TRANSPORT;
    }
}

VideoFacingMode GetCameraFacingMode(int32_t facing)
{
    switch (facing) {
        case 0:
            return MEDIA_VIDEO_FACING_NONE;
        case 1:
            return MEDIA_VIDEO_FACING_USER;
        case 2:
            return MEDIA_VIDEO_FACING_ENVIRONMENT;
        default:
            LOG(ERROR) << "facine mode: " << facing << " not found.";
            return MEDIA_VIDEO_FACING_NONE;
    }
}

// Code 4 and an unlisted code both give the unknown format, but only the unlisted one logs an
// error.
VideoCapturePixelFormat GetCameraPixelFormatType(int32_t pixel_format)
{
    switch (pixel_format) {
        case 0:
            return CAPTURE_PIXEL_FORMAT_ABGR;
        case 1:
            return CAPTURE_PIXEL_FORMAT_YUV420P12;
        case 2:
            return CAPTURE_PIXEL_FORMAT_NV21;
        case 3:
            return CAPTURE_PIXEL_FORMAT_MJPEG;
        case 4:
            return CAPTURE_PIXEL_FORMAT_UNKNOWN;
        default:
            LOG(ERROR) << "camera pixel format: " << pixel_format << " not found.";
            return CAPTURE_PIXEL_FORMAT_UNKNOWN;
    }
}

// Not one to one: 1 and 2 both become continuous, so a caller that builds a list must remove
// duplicates. METERING_NONE stands for -1 as well as for unlisted codes, and GetPhotoState leaves
// it out of the supported modes.
MeteringMode GetCameraExposureMode(int32_t exposure_mode)
{
    switch (exposure_mode) {
        case -1:
            return METERING_NONE;
        case 0:
            return METERING_SINGLE_SHOT;
        case 1:
        case 2:
            return METERING_CONTINUOUS;
        default:
            // The platform's own text for this table.
            LOG(ERROR) << "concect type: " << exposure_mode << " not found.";
            return METERING_NONE;
    }
}

}  // namespace media
