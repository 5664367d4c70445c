// The off-screen render handler of a web view: view size and ratio to the
// framework, painted frames to the render-update callback.
#ifndef MIVO_PEXA_RENDER_HANDLER_H
#define MIVO_PEXA_RENDER_HANDLER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "include/cef_render_handler.h"
#include "pexa_handler_objects.h"

namespace MIVO {
namespace Pexa {

struct PexaScreenInfo {
    int32_t rotation = 0;
    int32_t orientation = 0;
    int32_t width = 0;
    int32_t height = 0;
    double display_ratio = 1.0;
    bool default_portrait = true;
};

class PexaDelegateInterface;
class PexaInputMethodHandler;

class PexaRenderHandler : public CefRenderHandler {
public:
    using RenderUpdateCallback = std::function<void(const char* buffer, uint32_t width, uint32_t height)>;
    static CefRefPtr<PexaRenderHandler> Create();

    // Physical pixels.
    void SetViewSize(uint32_t width, uint32_t height)
    {
        width_ = width;
        height_ = height;
    }
    void SetScreenInfo(const PexaScreenInfo& info);
    void RegisterRenderCb(RenderUpdateCallback callback) { render_update_cb_ = std::move(callback); }
    void RegisterInputMethodClient(PexaInputMethodHandler* client) { inputmethod_client_ = client; }
    void RegisterDelegateInterfaceClient(PexaDelegateInterface* client) { delegate_interface_ = client; }
    double display_ratio() const { return display_ratio_; }
    int content_height() const { return content_height_; }
    // The ratio last reported to the framework (1.0 until it asked).
    float screen_ratio() const { return screen_ratio_; }
    // The state of touch handle 0 (insert), 1 (selection start) or 2
    // (selection end); null while the handle is not shown.
    std::shared_ptr<PexaTouchHandleState> GetTouchHandleState(int32_t type)
    {
        return type >= 0 && type < 3 ? touch_handles_[type] : nullptr;
    }

    // CefRenderHandler
    void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
    bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) override;
    void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirty_rects,
                 const void* buffer, int width, int height) override;
    void OnContentSizeChanged(CefRefPtr<CefBrowser> browser, int height, int width) override;

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    double display_ratio_ = 1.0;
    int content_height_ = 0;
    float screen_ratio_ = 1.0f;
    std::shared_ptr<PexaTouchHandleState> touch_handles_[3];
    PexaScreenInfo screen_info_;
    RenderUpdateCallback render_update_cb_;
    std::vector<char> fitted_;
    PexaInputMethodHandler* inputmethod_client_ = nullptr;
    PexaDelegateInterface* delegate_interface_ = nullptr;
    IMPLEMENT_REFCOUNTING(PexaRenderHandler);
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_RENDER_HANDLER_H
