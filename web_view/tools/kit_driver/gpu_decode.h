// `kit_driver gpu-decode`: the GPU-service stand-in. A clip decoded through
// the GPU media client's decoder on the platform codec, every frame's
// shared image sampled as the compositor does and checked against a
// libavcodec plus libswscale decode of the same bytes.
#ifndef MIVO_WEB_VIEW_KIT_DRIVER_GPU_DECODE_H
#define MIVO_WEB_VIEW_KIT_DRIVER_GPU_DECODE_H

#include <string>

namespace kit_driver {

// One line per frame and a summary; 0 only when the frames come in
// timestamp order, their count is the stream's and each is within 38 dB
// PSNR of the reference, 2 when the clip or GL cannot be had.
int GpuDecode(const std::string& clip_path);

}  // namespace kit_driver

#endif
