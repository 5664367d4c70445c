/*
 * Turns BGRA bitmaps into PNG bytes with libpng and back through the content layer's image
 * decoder. Both directions check their input first, log the reason for a failure and return false.
 */
#include "ui/gfx/png_codec.h"

#include <png.h>

#include <cstring>
#include <string>

#include "base/logging.h"
#include "content/frame_decoder.h"

namespace gfx {

bool PNGCodec::Encode(const Bitmap& bitmap, std::vector<uint8_t>* png)
{
    // libpng is given only a pointer and the dimensions, so this check is what ensures that pixels
    // holds as many bytes as it will read.
    if (!bitmap.IsValid()) {
        LOG(ERROR) << "PNG encode of an invalid bitmap refused";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.width);
    image.height = static_cast<png_uint_32>(bitmap.height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With no output buffer, libpng only reports the size needed. The row stride of 0 means rows
    // follow each other without padding.
    if (!png_image_write_get_memory_size(image, size, 0, bitmap.pixels.data(), 0, nullptr)) {
        LOG(ERROR) << "PNG encode failed: " << image.message;
        return false;
    }
    png->resize(size);
    if (!png_image_write_to_memory(&image, png->data(), &size, 0, bitmap.pixels.data(), 0, nullptr)) {
        LOG(ERROR) << "PNG encode failed: " << image.message;
        return false;
    }
    // size now holds the bytes really written, so any excess is trimmed.
    png->resize(size);
    return true;
}

bool PNGCodec::Decode(const uint8_t* data, size_t size, Bitmap* bitmap)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length test comes first so that memcmp never reads past a short input.
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) {
        LOG(ERROR) << "PNG decode: not a PNG";
        return false;
    }
    content::BgraFrame frame;
    std::string error;
    if (!content::DecodeImage(data, size, &frame, &error)) {
        LOG(ERROR) << "PNG decode: " << error;
        return false;
    }
    // bitmap is written only once decoding has succeeded, so a failure leaves the caller's old
    // content.
    bitmap->width = frame.width;
    bitmap->height = frame.height;
    bitmap->pixels = std::move(frame.pixels);
    return true;
}

}  // namespace gfx
