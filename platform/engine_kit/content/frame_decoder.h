// Turning a screencast frame (base64 JPEG or PNG) into BGRA pixels.
#ifndef ENGINE_KIT_CONTENT_FRAME_DECODER_H
#define ENGINE_KIT_CONTENT_FRAME_DECODER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace content {

// Largest frame accepted, per side.
constexpr int kMaxFrameSide = 8192;

struct BgraFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, rows without padding
};

// Standard base64 with optional padding; false on any other character.
bool DecodeBase64(const std::string& text, std::vector<uint8_t>* out);

// JPEG or PNG (told apart by their signatures) to BGRA. False with a reason
// for anything else, a damaged image or one larger than kMaxFrameSide.
bool DecodeImage(const uint8_t* data, size_t size, BgraFrame* out, std::string* error);

// Nearest-neighbour scaling to width x height (both >= 1).
void ScaleFrame(const BgraFrame& in, int width, int height, BgraFrame* out);

}  // namespace content

#endif
