// Drag pictures of any size, ratio and selection edges: the output has the
// size it reports, and allocations stay bounded.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cef_delegate/pexa_drag_data_impl.h"

namespace {

int32_t Take(const uint8_t*& data, size_t& size, int32_t low, int32_t high)
{
    uint16_t raw = 0;
    if (size >= 2) {
        std::memcpy(&raw, data, 2);
        data += 2;
        size -= 2;
    }
    return low + static_cast<int32_t>(raw % static_cast<uint32_t>(high - low + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Up to 200 x 200 at ratio 3: the blur's cost grows with the ratio squared.
    int32_t width = Take(data, size, 1, 200);
    int32_t height = Take(data, size, 1, 200);
    float ratio = Take(data, size, -1, 12) / 4.0f;
    bool image = Take(data, size, 0, 1) == 1;
    bool edges = Take(data, size, 0, 1) == 1;
    MIVO::Pexa::PexaDragEdge start, end;
    for (int32_t* v : {&start.top_x, &start.top_y, &start.bottom_x, &start.bottom_y, &end.top_x, &end.top_y,
                       &end.bottom_x, &end.bottom_y}) {
        *v = Take(data, size, -400, 400);
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0x80);
    CefRefPtr<CefImage> picture = CefImage::CreateImage();
    picture->AddBitmap(1.0f, width, height, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_POSTMULTIPLIED, pixels.data(),
                       pixels.size());
    CefRefPtr<CefDragData> drag = CefDragData::Create();
    drag->SetImage(picture, CefPoint(Take(data, size, -50, 50), Take(data, size, -50, 50)));
    if (image) drag->SetFileContents("p.png", {}, "image/png");
    MIVO::Pexa::PexaDragDataImpl impl(drag, Take(data, size, -100, 100), Take(data, size, -100, 100), {start}, {end},
                                      edges, ratio);
    const void* out = nullptr;
    size_t out_size = 0;
    int w = 0, h = 0;
    if (impl.GetPixelMapSetting(&out, out_size, w, h)) {
        if (!out || w <= 0 || h <= 0 || out_size != static_cast<size_t>(w) * h * 4) std::abort();
        // Bounded: the picture plus its margins at the largest ratio.
        if (w > 200 * 3 + 200 || h > 200 * 3 + 200) std::abort();
        volatile uint8_t last = static_cast<const uint8_t*>(out)[out_size - 1];
        (void)last;
    }
    return 0;
}
