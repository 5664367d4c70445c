// The small raster the drag pictures are drawn with: BGRA bitmaps with
// alpha not premultiplied, coverage masks of rounded rectangles, rectangles
// and circles (filled over cairo) combined by difference and union, fills,
// source-in and a Gaussian drop shadow.
#ifndef ENGINE_KIT_UI_RASTER_DRAG_RASTER_H_
#define ENGINE_KIT_UI_RASTER_DRAG_RASTER_H_

#include <cstdint>
#include <vector>

namespace ui {
namespace raster {

// Larger surfaces are refused (an empty bitmap or mask).
constexpr int kMaxSide = 8192;
constexpr int64_t kMaxPixels = 4096LL * 4096LL;

// Whether width x height may be allocated.
bool SizeAllowed(int width, int height);

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;  // width * height * 4, transparent when made
    bool empty() const { return bgra.empty(); }
    static Bitmap Make(int width, int height);
};

// Coverage 0..1 a pixel.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> coverage;
    bool empty() const { return coverage.empty(); }
    static Mask Make(int width, int height);
};

Mask RoundRect(int width, int height, double x, double y, double w, double h, double radius);
Mask Rect(int width, int height, double x, double y, double w, double h);
Mask Circle(int width, int height, double cx, double cy, double radius);
// a without b, and a with b; false when the sizes differ.
bool Difference(Mask& a, const Mask& b);
bool Union(Mask& a, const Mask& b);
// The mask moved by (dx, dy) onto a surface of width x height.
Mask Shift(const Mask& mask, int width, int height, double dx, double dy);

// Paints colour (0xAARRGGBB, its alpha scaled by alpha) through the mask.
void Fill(Bitmap& target, const Mask& mask, uint32_t color, double alpha = 1.0);
// Keeps src's colour where target is painted: alpha multiplies, colour from src.
void SourceIn(Bitmap& target, const Bitmap& src);
// src over target at (x, y).
void Draw(Bitmap& target, const Bitmap& src, int x, int y);
// src over target at (x, y) after its shadow: src's alpha blurred with
// sigma, tinted with colour (0xAARRGGBB), moved by (dx, dy).
void DrawWithShadow(Bitmap& target, const Bitmap& src, int x, int y, uint32_t color, double dx, double dy,
                    double sigma);
// The colour pixels of a bitmap of width x height scaled (nearest) to the size.
Bitmap Scale(const uint8_t* bgra, int width, int height, int to_width, int to_height);

}  // namespace raster
}  // namespace ui

#endif
