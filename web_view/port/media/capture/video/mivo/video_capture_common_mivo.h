// Platform camera codes to the kit's values. An unknown code logs an error
// and yields the table's default.
#ifndef PORT_MEDIA_CAPTURE_VIDEO_MIVO_VIDEO_CAPTURE_COMMON_MIVO_H
#define PORT_MEDIA_CAPTURE_VIDEO_MIVO_VIDEO_CAPTURE_COMMON_MIVO_H

#include <cstdint>

#include "media/capture/video_capture_device.h"

namespace media {

VideoCaptureTransportType GetCameraTransportType(int32_t connect_type);
VideoFacingMode GetCameraFacingMode(int32_t facing);
VideoCapturePixelFormat GetCameraPixelFormatType(int32_t pixel_format);
MeteringMode GetCameraExposureMode(int32_t exposure_mode);

}  // namespace media

#endif
