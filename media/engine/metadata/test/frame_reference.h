// The engine's output frames against ffmpeg's decode of the same file.
#ifndef MIVO_MEDIA_ENGINE_METADATA_TEST_FRAME_REFERENCE_H
#define MIVO_MEDIA_ENGINE_METADATA_TEST_FRAME_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace MIVO {
namespace Media {
namespace testing {

// ffmpeg's packed RGBA picture at `seconds` (`-ss`: its first frame at or
// after the time), written to `out`; empty when ffmpeg fails.
inline std::vector<uint8_t> FfmpegRgbaFrame(const std::string& clip, const std::string& seconds,
                                            const std::string& out)
{
  std::string command = "ffmpeg -nostdin -loglevel error -y -ss " + seconds + " -i '" + clip +
                        "' -frames:v 1 -pix_fmt rgba -f rawvideo '" + out + "'";
  if (std::system(command.c_str()) != 0) {
    return {};
  }
  std::ifstream in(out, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// PSNR in dB over the colour channels of an RGBA output frame (the 20-byte
// header, whose stride is at offset 8, then its rows) against a packed RGBA
// picture of width x height; 0 when the sizes do not fit, 99 when equal.
inline double RgbaFramePsnr(const uint8_t* frame, size_t frameSize, const std::vector<uint8_t>& reference,
                            int width, int height)
{
  constexpr size_t kHeader = 20;
  int32_t stride = 0;
  if (frameSize < kHeader) {
    return 0.0;
  }
  std::memcpy(&stride, frame + 8, sizeof(stride));
  size_t row = static_cast<size_t>(width) * 4;
  if (stride < static_cast<int32_t>(row) || reference.size() != row * height ||
      frameSize < kHeader + static_cast<size_t>(stride) * height) {
    return 0.0;
  }
  double squared = 0;
  for (int y = 0; y < height; y++) {
    const uint8_t* got = frame + kHeader + static_cast<size_t>(y) * stride;
    const uint8_t* want = reference.data() + y * row;
    for (size_t x = 0; x < row; x++) {
      if (x % 4 != 3) {
        double d = double(got[x]) - double(want[x]);
        squared += d * d;
      }
    }
  }
  double mse = squared / (double(width) * height * 3);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ENGINE_METADATA_TEST_FRAME_REFERENCE_H
