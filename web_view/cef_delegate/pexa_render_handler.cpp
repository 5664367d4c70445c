#include "cef_delegate/pexa_render_handler.h"

#include <algorithm>
#include <cmath>

namespace MIVO {
namespace Pexa {

CefRefPtr<PexaRenderHandler> PexaRenderHandler::Create() { return new PexaRenderHandler(); }

void PexaRenderHandler::SetScreenInfo(const PexaScreenInfo& info)
{
    screen_info_ = info;
    if (info.display_ratio > 0) display_ratio_ = info.display_ratio;
}

void PexaRenderHandler::GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect)
{
    // The framework lays out in device-independent pixels; frames come back
    // at width_ x height_ device pixels.
    int width = static_cast<int>(std::lround(width_ / display_ratio_));
    int height = static_cast<int>(std::lround(height_ / display_ratio_));
    rect = CefRect(0, 0, width > 0 ? width : 1, height > 0 ? height : 1);
}

bool PexaRenderHandler::GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& screen_info)
{
    screen_info.device_scale_factor = static_cast<float>(display_ratio_);
    screen_ratio_ = screen_info.device_scale_factor;
    screen_info.rect = CefRect(0, 0, screen_info_.width, screen_info_.height);
    screen_info.available_rect = screen_info.rect;
    screen_info.orientation = screen_info_.orientation;
    screen_info.angle = screen_info_.rotation * 90;
    return true;
}

void PexaRenderHandler::OnPaint(CefRefPtr<CefBrowser>, PaintElementType type, const RectList&, const void* buffer,
                                int width, int height)
{
    if (type != PET_VIEW || !render_update_cb_ || width <= 0 || height <= 0) return;
    uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    // A view size that is not a whole number of device-independent pixels
    // comes back a pixel or two off: fit it to the view (edge pixels
    // repeated or cut). Any other size is a resize in flight, passed on as
    // it is for the output handler to drop.
    uint32_t slack = static_cast<uint32_t>(std::ceil(display_ratio_));
    bool near = (w != width_ || h != height_) && w + slack >= width_ && width_ + slack >= w && h + slack >= height_ &&
                height_ + slack >= h;
    if (!near) {
        render_update_cb_(static_cast<const char*>(buffer), w, h);
        return;
    }
    fitted_.resize(static_cast<size_t>(width_) * height_ * 4);
    const uint32_t* in = static_cast<const uint32_t*>(buffer);
    uint32_t* out = reinterpret_cast<uint32_t*>(fitted_.data());
    for (uint32_t y = 0; y < height_; ++y) {
        const uint32_t* row = in + static_cast<size_t>(std::min(y, h - 1)) * w;
        for (uint32_t x = 0; x < width_; ++x) out[static_cast<size_t>(y) * width_ + x] = row[std::min(x, w - 1)];
    }
    render_update_cb_(fitted_.data(), width_, height_);
}

void PexaRenderHandler::OnContentSizeChanged(CefRefPtr<CefBrowser>, int height, int)
{
    content_height_ = height;
}

}  // namespace Pexa
}  // namespace MIVO
