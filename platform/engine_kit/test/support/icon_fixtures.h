// Icon files made in memory: ICO files of solid-coloured frames, each
// stored as a 32-bit or 24-bit bitmap or as a PNG.
#ifndef ENGINE_KIT_TEST_ICON_FIXTURES_H
#define ENGINE_KIT_TEST_ICON_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "ui/gfx/png_codec.h"

namespace engine_kit_test {

// One square frame: size is the side in pixels, and the colour is in the blue, green, red order in
// which bitmaps store it.
struct IcoFrame {
    enum Kind { kBmp32, kBmp24, kPng };
    int size;
    Kind kind;
    uint8_t b, g, r;
};

// Appends the lowest bytes of v, least significant first: 40 in 4 bytes gives 28 00 00 00 in hex.
inline void PutLe(std::string* out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string SolidPng(int width, int height, uint8_t b, uint8_t g, uint8_t r)
{
    gfx::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    for (int i = 0; i < width * height; ++i) bitmap.pixels.insert(bitmap.pixels.end(), {b, g, r, 0xFF});
    std::vector<uint8_t> png;
    gfx::PNGCodec::Encode(bitmap, &png);
    return std::string(png.begin(), png.end());
}

// Returns one frame's data without its directory entry: a complete PNG, or a bitmap header
// followed by the colour rows and the mask rows.
inline std::string IcoImage(const IcoFrame& f)
{
    if (f.kind == IcoFrame::kPng) return SolidPng(f.size, f.size, f.b, f.g, f.r);
    int bpp = f.kind == IcoFrame::kBmp32 ? 32 : 24;
    std::string out;
    PutLe(&out, 40, 4);
    PutLe(&out, f.size, 4);
    // In an icon the bitmap height counts the colour rows and the mask rows together, hence twice
    // the size.
    PutLe(&out, f.size * 2, 4);
    PutLe(&out, 1, 2);
    PutLe(&out, bpp, 2);
    for (int i = 0; i < 6; ++i) PutLe(&out, 0, 4);
    // Rows are padded to 4 bytes. For size 5 at 24 bits: 120 + 31 = 151, / 32 = 4, * 4 = 16 bytes,
    // of which 15 hold pixels.
    size_t stride = (static_cast<size_t>(f.size) * bpp + 31) / 32 * 4;
    for (int y = 0; y < f.size; ++y) {
        std::string row;
        for (int x = 0; x < f.size; ++x) {
            row += static_cast<char>(f.b), row += static_cast<char>(f.g), row += static_cast<char>(f.r);
            if (bpp == 32) row += static_cast<char>(0xFF);
        }
        row.resize(stride, '\0');
        out += row;
    }
    // The mask: the top-left pixel (last row, bottom-up) transparent.
    size_t mask_stride = (static_cast<size_t>(f.size) + 31) / 32 * 4;
    for (int y = 0; y < f.size; ++y) {
        std::string row(mask_stride, '\0');
        if (y == f.size - 1) row[0] = static_cast<char>(0x80);
        out += row;
    }
    return out;
}

// Writes the file header, one directory entry per frame, then all images in the same order.
inline std::string MakeIco(const std::vector<IcoFrame>& frames)
{
    std::string header;
    PutLe(&header, 0, 2);
    PutLe(&header, 1, 2);
    PutLe(&header, static_cast<uint32_t>(frames.size()), 2);
    std::string images;
    // The first image follows the 6-byte header and the 16-byte entries: with two frames it starts
    // at 38.
    size_t offset = 6 + 16 * frames.size();
    for (const IcoFrame& f : frames) {
        std::string image = IcoImage(f);
        // Width and height have one byte each, so 256 is stored as 0.
        header += static_cast<char>(f.size >= 256 ? 0 : f.size);
        header += static_cast<char>(f.size >= 256 ? 0 : f.size);
        PutLe(&header, 0, 2);
        PutLe(&header, 1, 2);
        PutLe(&header, f.kind == IcoFrame::kBmp24 ? 24 : 32, 2);
        PutLe(&header, static_cast<uint32_t>(image.size()), 4);
        // Taken before this image is appended, so images.size() is still the length of the earlier
        // ones.
        PutLe(&header, static_cast<uint32_t>(offset + images.size()), 4);
        images += image;
    }
    return header + images;
}

}  // namespace engine_kit_test

#endif
