// Pixel format conversion and scaling of frames in memory (libswscale).
#ifndef ENGINE_KIT_MEDIA_BASE_VIDEO_FRAME_CONVERT_H
#define ENGINE_KIT_MEDIA_BASE_VIDEO_FRAME_CONVERT_H

#include <memory>

#include "media/base/video_frame.h"

namespace media {

// source (NV12 or I420 in memory) as a new I420 frame of width x height,
// keeping the timestamp and metadata. Null (logged) for other formats,
// texture frames or sizes a frame cannot have.
std::shared_ptr<VideoFrame> ConvertAndScaleFrame(const VideoFrame& source, int width, int height);

}  // namespace media

#endif
