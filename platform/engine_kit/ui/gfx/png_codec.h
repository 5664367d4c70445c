// A BGRA bitmap and its PNG form.
#ifndef ENGINE_KIT_UI_GFX_PNG_CODEC_H
#define ENGINE_KIT_UI_GFX_PNG_CODEC_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, BGRA, unpremultiplied, rows without padding
    bool empty() const { return width <= 0 || height <= 0; }
    bool IsValid() const
    {
        return !empty() && pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    }
};

class PNGCodec {
public:
    // False (logged) for an invalid bitmap or a failed encode.
    static bool Encode(const Bitmap& bitmap, std::vector<uint8_t>* png);
    // PNG only (other images are refused), at most 8192 pixels a side.
    static bool Decode(const uint8_t* data, size_t size, Bitmap* bitmap);
};

}  // namespace gfx

#endif
