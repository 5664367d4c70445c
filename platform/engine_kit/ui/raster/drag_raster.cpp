#include "ui/raster/drag_raster.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ui {
namespace raster {

bool SizeAllowed(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           static_cast<int64_t>(width) * height <= kMaxPixels;
}

Bitmap Bitmap::Make(int width, int height)
{
    Bitmap bitmap;
    if (!SizeAllowed(width, height)) return bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bgra.assign(static_cast<size_t>(width) * height * 4, 0);
    return bitmap;
}

Mask Mask::Make(int width, int height)
{
    Mask mask;
    if (!SizeAllowed(width, height)) return mask;
    mask.width = width;
    mask.height = height;
    mask.coverage.assign(static_cast<size_t>(width) * height, 0.0f);
    return mask;
}

namespace {

// The path drawn by trace, filled antialiased on an A8 surface.
Mask FillPath(int width, int height, const std::function<void(cairo_t*)>& trace)
{
    Mask mask = Mask::Make(width, height);
    if (mask.empty()) return mask;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return Mask();
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    trace(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            mask.coverage[static_cast<size_t>(y) * width + x] = data[static_cast<size_t>(y) * stride + x] / 255.0f;
        }
    }
    cairo_surface_destroy(surface);
    return mask;
}

uint8_t Clamp255(double v) { return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, v)))); }

// Unpremultiplied source over destination for one pixel.
void Over(uint8_t* d, double sb, double sg, double sr, double sa)
{
    if (sa <= 0) return;
    double da = d[3] / 255.0;
    double oa = sa + da * (1 - sa);
    if (oa <= 0) return;
    double keep = da * (1 - sa);
    d[0] = Clamp255((sb * sa + d[0] * keep) / oa);
    d[1] = Clamp255((sg * sa + d[1] * keep) / oa);
    d[2] = Clamp255((sr * sa + d[2] * keep) / oa);
    d[3] = Clamp255(oa * 255.0);
}

std::vector<float> Kernel(double sigma)
{
    int radius = static_cast<int>(std::ceil(sigma * 3));
    radius = std::min(radius, 256);
    std::vector<float> kernel(static_cast<size_t>(radius) * 2 + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        double v = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[static_cast<size_t>(i + radius)] = static_cast<float>(v);
        sum += v;
    }
    for (float& v : kernel) v = static_cast<float>(v / sum);
    return kernel;
}

// Separable Gaussian blur of a plane of width x height in place.
void Blur(std::vector<float>& plane, int width, int height, double sigma)
{
    if (sigma <= 0) return;
    std::vector<float> kernel = Kernel(sigma);
    int radius = static_cast<int>(kernel.size() / 2);
    std::vector<float> tmp(plane.size(), 0.0f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float acc = 0;
            for (int k = -radius; k <= radius; ++k) {
                int xx = x + k;
                if (xx < 0 || xx >= width) continue;
                acc += plane[static_cast<size_t>(y) * width + xx] * kernel[static_cast<size_t>(k + radius)];
            }
            tmp[static_cast<size_t>(y) * width + x] = acc;
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float acc = 0;
            for (int k = -radius; k <= radius; ++k) {
                int yy = y + k;
                if (yy < 0 || yy >= height) continue;
                acc += tmp[static_cast<size_t>(yy) * width + x] * kernel[static_cast<size_t>(k + radius)];
            }
            plane[static_cast<size_t>(y) * width + x] = acc;
        }
    }
}

}  // namespace

Mask RoundRect(int width, int height, double x, double y, double w, double h, double radius)
{
    radius = std::max(0.0, std::min(radius, std::min(w, h) / 2));
    return FillPath(width, height, [=](cairo_t* cr) {
        if (w <= 0 || h <= 0) return;
        if (radius <= 0) {
            cairo_rectangle(cr, x, y, w, h);
            return;
        }
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    });
}

Mask Rect(int width, int height, double x, double y, double w, double h)
{
    return FillPath(width, height, [=](cairo_t* cr) {
        if (w > 0 && h > 0) cairo_rectangle(cr, x, y, w, h);
    });
}

Mask Circle(int width, int height, double cx, double cy, double radius)
{
    return FillPath(width, height, [=](cairo_t* cr) {
        if (radius > 0) cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    });
}

bool Difference(Mask& a, const Mask& b)
{
    if (a.width != b.width || a.height != b.height || a.empty()) return false;
    for (size_t i = 0; i < a.coverage.size(); ++i) a.coverage[i] *= 1.0f - b.coverage[i];
    return true;
}

bool Union(Mask& a, const Mask& b)
{
    if (a.width != b.width || a.height != b.height || a.empty()) return false;
    for (size_t i = 0; i < a.coverage.size(); ++i) a.coverage[i] = std::max(a.coverage[i], b.coverage[i]);
    return true;
}

Mask Shift(const Mask& mask, int width, int height, double dx, double dy)
{
    Mask out = Mask::Make(width, height);
    if (out.empty() || mask.empty()) return out;
    int ix = static_cast<int>(std::lround(dx)), iy = static_cast<int>(std::lround(dy));
    for (int y = 0; y < mask.height; ++y) {
        int ty = y + iy;
        if (ty < 0 || ty >= height) continue;
        for (int x = 0; x < mask.width; ++x) {
            int tx = x + ix;
            if (tx < 0 || tx >= width) continue;
            out.coverage[static_cast<size_t>(ty) * width + tx] = mask.coverage[static_cast<size_t>(y) * mask.width + x];
        }
    }
    return out;
}

void Fill(Bitmap& target, const Mask& mask, uint32_t color, double alpha)
{
    if (target.width != mask.width || target.height != mask.height || target.empty()) return;
    double ca = ((color >> 24) & 0xFF) / 255.0 * alpha;
    double cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
    for (size_t i = 0; i < mask.coverage.size(); ++i) {
        if (mask.coverage[i] > 0) Over(&target.bgra[i * 4], cb, cg, cr, ca * mask.coverage[i]);
    }
}

void SourceIn(Bitmap& target, const Bitmap& src)
{
    if (target.width != src.width || target.height != src.height) return;
    for (size_t i = 0; i < target.bgra.size(); i += 4) {
        uint8_t* d = &target.bgra[i];
        const uint8_t* s = &src.bgra[i];
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = static_cast<uint8_t>((d[3] * s[3] + 127) / 255);
    }
}

void Draw(Bitmap& target, const Bitmap& src, int x, int y)
{
    for (int sy = 0; sy < src.height; ++sy) {
        int ty = sy + y;
        if (ty < 0 || ty >= target.height) continue;
        for (int sx = 0; sx < src.width; ++sx) {
            int tx = sx + x;
            if (tx < 0 || tx >= target.width) continue;
            const uint8_t* s = &src.bgra[(static_cast<size_t>(sy) * src.width + sx) * 4];
            Over(&target.bgra[(static_cast<size_t>(ty) * target.width + tx) * 4], s[0], s[1], s[2], s[3] / 255.0);
        }
    }
}

void DrawWithShadow(Bitmap& target, const Bitmap& src, int x, int y, uint32_t color, double dx, double dy,
                    double sigma)
{
    if (target.empty()) return;
    std::vector<float> shadow(static_cast<size_t>(target.width) * target.height, 0.0f);
    int ox = x + static_cast<int>(std::lround(dx)), oy = y + static_cast<int>(std::lround(dy));
    for (int sy = 0; sy < src.height; ++sy) {
        int ty = sy + oy;
        if (ty < 0 || ty >= target.height) continue;
        for (int sx = 0; sx < src.width; ++sx) {
            int tx = sx + ox;
            if (tx < 0 || tx >= target.width) continue;
            shadow[static_cast<size_t>(ty) * target.width + tx] =
                src.bgra[(static_cast<size_t>(sy) * src.width + sx) * 4 + 3] / 255.0f;
        }
    }
    Blur(shadow, target.width, target.height, sigma);
    double ca = ((color >> 24) & 0xFF) / 255.0;
    double cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
    for (size_t i = 0; i < shadow.size(); ++i) {
        if (shadow[i] > 0) Over(&target.bgra[i * 4], cb, cg, cr, ca * shadow[i]);
    }
    Draw(target, src, x, y);
}

Bitmap Scale(const uint8_t* bgra, int width, int height, int to_width, int to_height)
{
    Bitmap out = Bitmap::Make(to_width, to_height);
    if (out.empty() || !bgra || width <= 0 || height <= 0) return Bitmap();
    for (int y = 0; y < to_height; ++y) {
        int sy = static_cast<int>(static_cast<int64_t>(y) * height / to_height);
        for (int x = 0; x < to_width; ++x) {
            int sx = static_cast<int>(static_cast<int64_t>(x) * width / to_width);
            const uint8_t* s = bgra + (static_cast<size_t>(sy) * width + sx) * 4;
            std::copy(s, s + 4, &out.bgra[(static_cast<size_t>(y) * to_width + x) * 4]);
        }
    }
    return out;
}

}  // namespace raster
}  // namespace ui
