// Favicon images as a server sends them (ICO with PNG or bitmap frames,
// PNG, JPEG): every decoded frame holds exactly its pixels, the limit
// keeps the lists parallel and within the size, and the selection picks
// existing frames, none twice.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "content/browser/favicon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<content::IconBitmap> bitmaps;
    std::vector<content::ImageSize> sizes;
    bool decoded = content::DecodeFaviconImage(data, size, &bitmaps, &sizes);
    if (!decoded) {
        if (!bitmaps.empty() || !sizes.empty()) std::abort();
        return 0;
    }
    if (bitmaps.empty() || bitmaps.size() != sizes.size()) std::abort();
    for (const content::IconBitmap& b : bitmaps) {
        if (!b.IsValid()) std::abort();
        if (b.pixels.size() != static_cast<size_t>(b.width) * b.height * b.BytesPerPixel()) std::abort();
    }
    content::LimitFaviconFrames(192, &bitmaps, &sizes);
    if (bitmaps.empty() || bitmaps.size() != sizes.size()) std::abort();
    for (const content::IconBitmap& b : bitmaps) {
        if (b.width > 192 || b.height > 192) std::abort();
    }
    std::vector<size_t> best;
    float score = -1;
    content::SelectFaviconFrameIndices(sizes, {192, 16, 0}, &best, &score);
    std::set<size_t> seen;
    for (size_t index : best) {
        if (index >= sizes.size() || !seen.insert(index).second) std::abort();
    }
    if (score < 0 || score > 1) std::abort();
    return 0;
}
