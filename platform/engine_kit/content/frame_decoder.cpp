/*
 * Turns base64 text into bytes, JPEG or PNG bytes into tightly packed BGRA pixels, and those
 * pixels into another size. The steps pass plain buffers and can be used separately; the one thing
 * kept between calls is a JPEG decompressor per thread. A false return can leave the output partly
 * written, so its contents count only after true.
 */
#include "content/frame_decoder.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <memory>

namespace content {
namespace {

int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

struct TjHandle {
    tjhandle handle = tjInitDecompress();
    ~TjHandle()
    {
        if (handle) tjDestroy(handle);
    }
};

bool DecodeJpeg(const uint8_t* data, size_t size, BgraFrame* out, std::string* error)
{
    // One decompressor per thread: creating one per frame costs more than
    // a small frame's decode.
    thread_local TjHandle tj;
    if (!tj.handle) {
        *error = "cannot create a JPEG decoder";
        return false;
    }
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.handle, data, static_cast<unsigned long>(size), &width, &height, &subsamp,
                            &colorspace) != 0) {
        *error = std::string("bad JPEG header: ") + tjGetErrorStr2(tj.handle);
        return false;
    }
    // The header's size is checked before the buffer is allocated, so the largest accepted frame,
    // 8192 x 8192, takes 268435456 bytes.
    if (width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide) {
        *error = "JPEG size out of range";
        return false;
    }
    out->width = width;
    out->height = height;
    out->pixels.resize(static_cast<size_t>(width) * height * 4);
    // A nonzero result can also be a mere warning, such as for data that ends early. Only a fatal
    // error fails the frame; otherwise the pixels decoded so far are kept.
    if (tjDecompress2(tj.handle, data, static_cast<unsigned long>(size), out->pixels.data(), width, width * 4, height,
                      TJPF_BGRA, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) != 0 &&
        tjGetErrorCode(tj.handle) == TJERR_FATAL) {
        *error = std::string("bad JPEG data: ") + tjGetErrorStr2(tj.handle);
        return false;
    }
    return true;
}

bool DecodePng(const uint8_t* data, size_t size, BgraFrame* out, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        *error = std::string("bad PNG: ") + image.message;
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxFrameSide || image.height > kMaxFrameSide) {
        // A successful begin holds read state, which must be freed when the pixels are not read.
        png_image_free(&image);
        *error = "PNG size out of range";
        return false;
    }
    // The format must be set before PNG_IMAGE_SIZE, which takes its four bytes per pixel from it.
    // The row stride of 0 below means rows without gaps.
    image.format = PNG_FORMAT_BGRA;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
        *error = std::string("bad PNG data: ") + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace

bool DecodeBase64(const std::string& text, std::vector<uint8_t>* out)
{
    out->clear();
    out->reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    size_t padding = 0;
    for (unsigned char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding) return false;  // data after padding
        int v = Base64Value(c);
        if (v < 0) return false;
        // acc holds the bits not yet written out. In TWE=, T (19) and W (22) make 1238 in 12 bits:
        // 1238 >> 4 is 77 and 6 stays over. E (4) then makes 388 in 10 bits, giving 97 with 2 bits
        // left.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out->push_back(static_cast<uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    // A last group of two or three characters leaves 4 or 2 bits over. Six bits mean a lone last
    // character, which cannot make a byte.
    return padding <= 2 && bits < 6;
}

bool DecodeImage(const uint8_t* data, size_t size, BgraFrame* out, std::string* error)
{
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        return DecodeJpeg(data, size, out, error);
    }
    if (size >= sizeof(kPng) && std::memcmp(data, kPng, sizeof(kPng)) == 0) {
        return DecodePng(data, size, out, error);
    }
    *error = "neither JPEG nor PNG";
    return false;
}

void ScaleFrame(const BgraFrame& in, int width, int height, BgraFrame* out)
{
    out->width = width;
    out->height = height;
    size_t size = static_cast<size_t>(width) * height * 4;
    if (in.width <= 0 || in.height <= 0) {
        // A source without pixels scales to opaque white.
        out->pixels.assign(size, 0xFF);
        return;
    }
    out->pixels.resize(size);
    // Nearest neighbour. Each output column's source column is found once,
    // not per pixel (two divisions a pixel took most of a 1080x2340 frame's
    // time), and a row that repeats the one above is copied whole.
    std::vector<uint32_t> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        // Widening 2 pixels to 4 takes source columns 0, 0, 1, 1. The product is 64-bit, and x <
        // width keeps the result below in.width.
        columns[x] = static_cast<uint32_t>(static_cast<int64_t>(x) * in.width / width);
    }
    const uint32_t* src = reinterpret_cast<const uint32_t*>(in.pixels.data());
    uint32_t* dst = reinterpret_cast<uint32_t*>(out->pixels.data());
    // No source row is -1, so the first row is never copied from above the buffer.
    int previous = -1;
    for (int y = 0; y < height; ++y) {
        int sy = static_cast<int>(static_cast<int64_t>(y) * in.height / height);
        uint32_t* out_row = dst + static_cast<size_t>(y) * width;
        if (sy == previous) {
            std::memcpy(out_row, out_row - width, static_cast<size_t>(width) * 4);
            continue;
        }
        previous = sy;
        const uint32_t* row = src + static_cast<size_t>(sy) * in.width;
        for (int x = 0; x < width; ++x) out_row[x] = row[columns[x]];
    }
}

}  // namespace content
