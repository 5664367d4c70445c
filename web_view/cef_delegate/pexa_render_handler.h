// The off-screen render handler of a web view: view and screen geometry to
// the framework, painted frames to the render-update callback, text-input
// events to the input-method handler, drag start and the rest of the
// render events to the host's handler, in physical pixels. UI thread.
#ifndef MIVO_PEXA_RENDER_HANDLER_H
#define MIVO_PEXA_RENDER_HANDLER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cef_delegate/pexa_drag_data_impl.h"
#include "include/cef_render_handler.h"
#include "pexa_handler.h"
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

// One touch handle as the host reads it, copied when made.
class PexaTouchHandleStateImpl : public PexaTouchHandleState {
public:
    explicit PexaTouchHandleStateImpl(const CefTouchHandleState& state) : state_(state) {}
    int32_t GetTouchHandleId() const override { return state_.touch_handle_id; }
    int32_t GetX() const override { return state_.origin.x; }
    int32_t GetY() const override { return state_.origin.y; }
    // The framework's orientation 0, 1, 2 as the host's 1, 0, 2; else 3.
    int32_t GetTouchHandleType() const override;
    bool IsEnable() const override { return state_.enabled; }
    float GetAlpha() const override { return state_.alpha; }
    float GetEdgeHeight() const override { return state_.edge_height; }

private:
    CefTouchHandleState state_;
};

class PexaRenderHandler : public CefRenderHandler {
public:
    using RenderUpdateCallback = std::function<void(const char* buffer, uint32_t width, uint32_t height)>;
    // The directory drag images go to without an application temp directory.
    static constexpr const char* kDefaultDragDirectory = "/data/storage/el2/base/pkgs/entry/temp/dragdrop/";
    // Larger images are dragged without their file.
    static constexpr uint64_t kMaxDragImageBytes = 10485760;

    static CefRefPtr<PexaRenderHandler> Create();

    // Physical pixels.
    void SetViewSize(uint32_t width, uint32_t height)
    {
        view_width_ = width;
        view_height_ = height;
    }
    void SetScreenInfo(const PexaScreenInfo& info);
    void RegisterRenderCb(RenderUpdateCallback callback) { render_update_callback_ = std::move(callback); }
    void RegisterPexaHandler(std::shared_ptr<PexaHandler> handler) { pexa_handler_ = handler; }
    void RegisterInputMethodClient(std::shared_ptr<PexaInputMethodHandler> client) { inputmethod_client_ = client; }
    void RegisterDelegateInterfaceClient(std::shared_ptr<PexaDelegateInterface> client) { delegate_ = client; }
    void SetFocusStatus(bool focused);
    double display_ratio() const { return display_ratio_; }
    int content_height() const { return content_height_; }
    // The ratio last reported to the framework (1.0 until it asked).
    float screen_ratio() const { return last_scale_factor_; }
    // Set by every touch press and mouse event.
    void SetTouchInput(bool touch) { touch_input_ = touch; }
    // Handle 0 (insert), 1 (selection start) or 2 (selection end); null while
    // that handle is not shown and for any other type.
    std::shared_ptr<PexaTouchHandleState> GetTouchHandleState(int32_t type);
    // The current drag's framework data, made empty when there is none.
    CefRefPtr<CefDragData> GetDragData();
    std::shared_ptr<PexaDragDataImpl> GetDragDataImpl() const { return drag_data_; }
    void FreeDragImage();
    // A native embed's lifecycle record and a touch that landed on an
    // embed, to the host handler (nothing without one). UI thread.
    void OnNativeEmbedLifecycle(const PexaNativeEmbedDataInfo& info);
    void OnNativeEmbedTouch(const PexaNativeEmbedTouchEvent& event);

    // CefRenderHandler
    void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
    bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) override;
    void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirty_rects,
                 const void* buffer, int width, int height) override;
    void GetTouchHandleSize(CefRefPtr<CefBrowser> browser, int orientation, CefSize& size) override;
    bool StartDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                       CefDragOperationsMask allowed_ops, int x, int y) override;
    void UpdateDragCursor(CefRefPtr<CefBrowser> browser, CefDragOperationsMask operation) override;
    void OnScrollOffsetChanged(CefRefPtr<CefBrowser> browser, double x, double y) override;
    void OnImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser, const CefRange& selected_range,
                                      const RectList& character_bounds) override;
    void OnTextSelectionChanged(CefRefPtr<CefBrowser> browser, const CefString& selected_text,
                                const CefRange& selected_range) override;
    void OnVirtualKeyboardRequested(CefRefPtr<CefBrowser> browser, int input_mode, int input_type,
                                    bool show_keyboard) override;
    void OnTouchSelectionChanged(const CefTouchHandleState& insert_handle, const CefTouchHandleState& start_handle,
                                 const CefTouchHandleState& end_handle, bool need_report) override;
    void OnContentSizeChanged(CefRefPtr<CefBrowser> browser, int height, int width) override;
    void OnSelectionChanged(CefRefPtr<CefBrowser> browser, const CefString& text, const CefRange& range) override;
    void OnCursorUpdate(CefRefPtr<CefBrowser> browser, const CefRect& rect) override;
    void OnCompleteSwapWithNewSize() override;
    void OnResizeUnchanged() override;
    void OnOverscroll(CefRefPtr<CefBrowser> browser, float x, float y) override;
    void OnEditableChanged(CefRefPtr<CefBrowser> browser, bool editable) override;
    void OnOverscrollFlingVelocity(CefRefPtr<CefBrowser> browser, bool fling, float x, float y) override;
    void OnFlingEnd(CefRefPtr<CefBrowser> browser) override;
    void OnScrollStateChanged(CefRefPtr<CefBrowser> browser, bool scrolling) override;
    bool FilterScrollEvent(CefRefPtr<CefBrowser> browser, float x, float y, float velocity_x,
                           float velocity_y) override;

private:
    CefTouchHandleState ToPhysical(const CefTouchHandleState& state) const;
    // Writes the drag's image file into the drag directory (logged).
    void WriteDragImage(CefRefPtr<CefDragData> drag_data);

    RenderUpdateCallback render_update_callback_;
    std::shared_ptr<PexaInputMethodHandler> inputmethod_client_;
    uint32_t view_width_ = 0;
    uint32_t view_height_ = 0;
    int32_t content_height_ = 0;
    int32_t content_width_ = 0;
    int32_t screen_rotation_ = 0;
    int32_t screen_orientation_ = 0;
    int32_t screen_width_ = 0;
    int32_t screen_height_ = 0;
    double display_ratio_ = -1.0;
    bool default_orientation_ = true;
    float last_scale_factor_ = 1.0f;
    std::weak_ptr<PexaHandler> pexa_handler_;
    CefTouchHandleState insert_handle_, start_handle_, end_handle_;
    std::shared_ptr<PexaDragDataImpl> drag_data_;
    bool touch_input_ = true;
    std::weak_ptr<PexaDelegateInterface> delegate_;
    std::vector<char> frame_;  // a cropped or white frame
    IMPLEMENT_REFCOUNTING(PexaRenderHandler);
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_RENDER_HANDLER_H
