// A clip made at build time as the decoder gets it (Annex B access units
// with their presentation times) and as libavcodec plus libswscale decode
// it (RGBA pictures in presentation order), for comparing pictures.
#ifndef MIVO_WEB_VIEW_TOOLS_KIT_DRIVER_DECODE_CLIP_H
#define MIVO_WEB_VIEW_TOOLS_KIT_DRIVER_DECODE_CLIP_H

#include <cstdint>
#include <string>
#include <vector>

namespace kit_driver {

struct AccessUnit {
    std::vector<uint8_t> data;
    int64_t pts_us = 0;
    bool key_frame = false;
};

struct ReferencePicture {
    int64_t pts_us = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

struct Clip {
    bool hevc = false;
    std::vector<AccessUnit> units;  // decode order
};

// Demuxes an MP4 or raw H.264/HEVC file; an empty clip when it cannot be
// read. Raw streams get 25 frames per second in decode order.
Clip ReadClip(const std::string& path);
// Every picture of the clip, in the order the decoder gives them out.
std::vector<ReferencePicture> DecodeReference(const Clip& clip);
// PSNR in dB over the RGB channels of two RGBA pictures of one size
// (100 when equal).
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace kit_driver

#endif
