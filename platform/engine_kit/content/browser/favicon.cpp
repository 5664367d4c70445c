#include "content/browser/favicon.h"

#include <algorithm>
#include <cstring>

#include "content/frame_decoder.h"

namespace content {
namespace {

constexpr int kMaxIconSide = 1024;

uint32_t Le(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

bool FromFrame(BgraFrame frame, IconBitmap* out)
{
    if (frame.width <= 0 || frame.height <= 0) return false;
    out->width = frame.width;
    out->height = frame.height;
    out->color_type = IconBitmap::kBGRA_8888;
    out->alpha_type = IconBitmap::kUnpremul;
    out->pixels = std::move(frame.pixels);
    return out->IsValid();
}

bool DecodeEncoded(const uint8_t* data, size_t size, IconBitmap* out)
{
    BgraFrame frame;
    std::string error;
    return DecodeImage(data, size, &frame, &error) && FromFrame(std::move(frame), out);
}

// A device-independent bitmap as an icon frame holds it: the header, a
// palette below 16 bits a pixel, the colour rows, then the 1-bit mask rows
// (both bottom-up, rows padded to 4 bytes), the header's height twice the
// image's.
bool DecodeIconBmp(const uint8_t* data, size_t size, IconBitmap* out)
{
    if (size < 40) return false;
    uint32_t header = Le(data, 4);
    int32_t width = static_cast<int32_t>(Le(data + 4, 4));
    int32_t height2 = static_cast<int32_t>(Le(data + 8, 4));
    uint32_t bpp = Le(data + 14, 2);
    uint32_t compression = Le(data + 16, 4);
    uint32_t used = Le(data + 32, 4);
    if (header < 40 || header > size || width <= 0 || width > kMaxIconSide || height2 <= 0 ||
        height2 > 2 * kMaxIconSide || height2 % 2 != 0 || compression != 0) {
        return false;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    int height = height2 / 2;
    size_t colors = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
    if (colors > 256) return false;
    size_t palette = header;
    size_t rows = palette + colors * 4;
    size_t stride = (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
    size_t mask_stride = (static_cast<size_t>(width) + 31) / 32 * 4;
    size_t mask = rows + stride * height;
    bool has_mask = mask + mask_stride * height <= size;
    if (mask > size) return false;
    out->width = width;
    out->height = height;
    out->color_type = IconBitmap::kBGRA_8888;
    out->alpha_type = IconBitmap::kUnpremul;
    out->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    bool any_alpha = false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data + rows + stride * (height - 1 - y);
        uint8_t* dst = out->pixels.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, dst += 4) {
            if (bpp >= 24) {
                const uint8_t* p = row + static_cast<size_t>(x) * (bpp / 8);
                dst[0] = p[0], dst[1] = p[1], dst[2] = p[2];
                dst[3] = bpp == 32 ? p[3] : 0xFF;
                any_alpha |= bpp == 32 && p[3] != 0;
                continue;
            }
            size_t bit = static_cast<size_t>(x) * bpp;
            unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
            if (index >= colors) return false;
            const uint8_t* c = data + palette + index * 4;
            dst[0] = c[0], dst[1] = c[1], dst[2] = c[2], dst[3] = 0xFF;
        }
    }
    // A 32-bit frame with alpha of its own ignores the mask.
    if (has_mask && !(bpp == 32 && any_alpha)) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = data + mask + mask_stride * (height - 1 - y);
            for (int x = 0; x < width; ++x) {
                bool transparent = (row[x / 8] >> (7 - x % 8)) & 1;
                out->pixels[(static_cast<size_t>(y) * width + x) * 4 + 3] = transparent ? 0 : 0xFF;
            }
        }
    }
    return true;
}

bool DecodeIco(const uint8_t* data, size_t size, std::vector<IconBitmap>* bitmaps, std::vector<ImageSize>* sizes)
{
    uint32_t count = Le(data + 4, 2);
    if (count == 0 || 6 + 16 * static_cast<size_t>(count) > size) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = data + 6 + 16 * i;
        uint32_t bytes = Le(entry + 8, 4), offset = Le(entry + 12, 4);
        if (offset >= size || bytes > size - offset || bytes < 8) continue;
        const uint8_t* image = data + offset;
        IconBitmap bitmap;
        static const uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
        bool ok = std::memcmp(image, kPng, sizeof(kPng)) == 0 ? DecodeEncoded(image, bytes, &bitmap)
                                                                : DecodeIconBmp(image, bytes, &bitmap);
        if (!ok) continue;
        sizes->push_back({bitmap.width, bitmap.height});
        bitmaps->push_back(std::move(bitmap));
    }
    return !bitmaps->empty();
}

}  // namespace

size_t IconBitmap::BytesPerPixel() const
{
    switch (color_type) {
        case kRGBA_8888:
        case kBGRA_8888: return 4;
        case kRGB_565: return 2;
        case kGray_8: return 1;
        case kUnknown: return 0;
    }
    return 0;
}

bool IconBitmap::IsValid() const
{
    return width > 0 && height > 0 && BytesPerPixel() > 0 &&
           pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * BytesPerPixel();
}

bool DecodeFaviconImage(const uint8_t* data, size_t size, std::vector<IconBitmap>* bitmaps,
                        std::vector<ImageSize>* sizes)
{
    std::vector<IconBitmap> frames;
    std::vector<ImageSize> served;
    bool ok = false;
    if (data && size >= 6 && Le(data, 2) == 0 && Le(data + 2, 2) == 1) {
        ok = DecodeIco(data, size, &frames, &served);
    } else if (data && size > 0) {
        IconBitmap bitmap;
        ok = DecodeEncoded(data, size, &bitmap);
        if (ok) {
            served.push_back({bitmap.width, bitmap.height});
            frames.push_back(std::move(bitmap));
        }
    }
    if (!ok) return false;
    *bitmaps = std::move(frames);
    *sizes = std::move(served);
    return true;
}

void LimitFaviconFrames(int max_size, std::vector<IconBitmap>* bitmaps, std::vector<ImageSize>* sizes)
{
    if (max_size <= 0 || bitmaps->empty()) return;
    auto side = [](const IconBitmap& b) { return std::max(b.width, b.height); };
    std::vector<IconBitmap> kept;
    std::vector<ImageSize> kept_sizes;
    for (size_t i = 0; i < bitmaps->size(); ++i) {
        if (side((*bitmaps)[i]) > max_size) continue;
        kept.push_back(std::move((*bitmaps)[i]));
        kept_sizes.push_back((*sizes)[i]);
    }
    if (kept.empty()) {
        size_t smallest = 0;
        for (size_t i = 1; i < bitmaps->size(); ++i) {
            if (side((*bitmaps)[i]) < side((*bitmaps)[smallest])) smallest = i;
        }
        const IconBitmap& in = (*bitmaps)[smallest];
        double scale = static_cast<double>(max_size) / side(in);
        IconBitmap out = in;
        out.width = std::max(1, static_cast<int>(in.width * scale));
        out.height = std::max(1, static_cast<int>(in.height * scale));
        size_t bpp = in.BytesPerPixel();
        out.pixels.assign(static_cast<size_t>(out.width) * out.height * bpp, 0);
        for (int y = 0; y < out.height; ++y) {
            size_t sy = static_cast<size_t>(static_cast<int64_t>(y) * in.height / out.height);
            for (int x = 0; x < out.width; ++x) {
                size_t sx = static_cast<size_t>(static_cast<int64_t>(x) * in.width / out.width);
                std::memcpy(&out.pixels[(static_cast<size_t>(y) * out.width + x) * bpp],
                            &in.pixels[(sy * in.width + sx) * bpp], bpp);
            }
        }
        kept.push_back(std::move(out));
        kept_sizes.push_back((*sizes)[smallest]);
    }
    *bitmaps = std::move(kept);
    *sizes = std::move(kept_sizes);
}

void SelectFaviconFrameIndices(const std::vector<ImageSize>& frame_sizes, const std::vector<int>& desired_sizes,
                               std::vector<size_t>* best_indices, float* match_score)
{
    best_indices->clear();
    float total = 0;
    for (int desired : desired_sizes) {
        int best = -1;
        float best_score = -1;
        for (size_t i = 0; i < frame_sizes.size(); ++i) {
            const ImageSize& s = frame_sizes[i];
            int side = std::max(s.width, s.height);
            if (side <= 0) continue;
            float score;
            if (desired == 0) {
                score = static_cast<float>(side) / (side + 1);
            } else if (s.width == desired && s.height == desired) {
                score = 1.0f;
            } else if (s.width >= desired && s.height >= desired) {
                score = 0.2f + 0.7f * static_cast<float>(desired) / side;  // scaled down
            } else {
                // Scaled up: by the side that falls short, so a frame long on
                // one side only never outscores a fit.
                score = 0.2f * static_cast<float>(std::min(s.width, s.height)) / desired;
            }
            if (s.width != s.height) score *= 0.9f;
            if (score > best_score) best_score = score, best = static_cast<int>(i);
        }
        if (best < 0) continue;
        total += best_score;
        if (std::find(best_indices->begin(), best_indices->end(), static_cast<size_t>(best)) == best_indices->end()) {
            best_indices->push_back(static_cast<size_t>(best));
        }
    }
    if (match_score) *match_score = desired_sizes.empty() ? 0 : total / desired_sizes.size();
}

}  // namespace content
