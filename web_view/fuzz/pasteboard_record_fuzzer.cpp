// Image descriptors of paste records (types, sizes, row bytes over a
// buffer) into the PNG the clipboard reads back: either PNG of the
// descriptor's size or nothing, never a read outside the pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "port/ui/base/clipboard/clipboard_mivo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12) return 0;
    MIVO::Pexa::ClipBoardImageData image;
    image.colorType = static_cast<MIVO::Pexa::ClipBoardImageColorType>(data[0] % 4);
    image.alphaType = static_cast<MIVO::Pexa::ClipBoardImageAlphaType>(data[1] % 5);
    image.width = static_cast<int8_t>(data[2]);
    image.height = static_cast<int8_t>(data[3]);
    image.rowBytes = static_cast<size_t>(data[4]) | (static_cast<size_t>(data[5]) << 8);
    size_t claimed = static_cast<size_t>(data[6]) | (static_cast<size_t>(data[7]) << 8);
    // The pixels: the rest of the input, in a buffer of exactly that size.
    std::vector<uint32_t> pixels((size - 8) / 4);
    if (!pixels.empty()) std::memcpy(pixels.data(), data + 8, pixels.size() * 4);
    image.data = pixels.empty() ? nullptr : pixels.data();
    image.dataSize = std::min(claimed, pixels.size() * 4);
    std::vector<uint8_t> png = ui::ClipboardMIVO::EncodeRecordImage(image);
    if (png.empty()) return 0;
    gfx::Bitmap back;
    if (!gfx::PNGCodec::Decode(png.data(), png.size(), &back)) std::abort();
    if (back.width != image.width || back.height != image.height) std::abort();
    return 0;
}
