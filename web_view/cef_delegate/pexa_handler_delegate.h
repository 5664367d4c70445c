// The framework client of one web view: holds its browser and hands the
// framework the web view's render handler.
#ifndef MIVO_PEXA_HANDLER_DELEGATE_H
#define MIVO_PEXA_HANDLER_DELEGATE_H

#include <cstdint>

#include <memory>

#include "cef_delegate/pexa_preference_delegate.h"
#include "cef_delegate/pexa_render_handler.h"
#include "include/cef_client.h"
#include "include/cef_life_span_handler.h"
#include "include/cef_load_handler.h"
#include "port/components/viz/service/frame_sinks/root_compositor_frame_sink_impl_mivo.h"

namespace MIVO {
namespace Pexa {

class PexaHandlerDelegate : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
public:
    static CefRefPtr<PexaHandlerDelegate> Create(std::shared_ptr<PexaPreferenceDelegate> preference,
                                                 CefRefPtr<PexaRenderHandler> render_handler, bool is_enhance_surface,
                                                 void* window);

    // A new reference to the browser; null before creation and after close.
    CefRefPtr<CefBrowser> GetBrowser() { return browser_; }
    void SetPexaId(uint32_t id) { pexa_id_ = id; }
    uint32_t GetPexaId() const { return pexa_id_; }
    // Registers the window with the native-window tracker and keeps its id
    // as the view's widget (the GPU side looks the window up by it). The
    // registration is never removed.
    void SetNativeWindow(void* window);
    uint32_t GetAcceleratedWidget() const { return accelerated_widget_; }
    // In begin-frame mode ("enable-begin-frame-control"): the view's root
    // sink, whose vsync-driven begin frames each ask the page for a frame.
    void StartBeginFrames();
    void* GetNativeWindow() const { return native_window_; }
    // Closes the browser (is_last: no other web view is left).
    void OnDestroy();

    // CefClient
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return render_handler_.get(); }
    // CefLifeSpanHandler
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
    // CefLoadHandler
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode error_code,
                     const CefString& error_text, const CefString& failed_url) override;

private:
    PexaHandlerDelegate(std::shared_ptr<PexaPreferenceDelegate> preference, CefRefPtr<PexaRenderHandler> render_handler,
                        bool is_enhance_surface, void* window)
        : preference_delegate_(std::move(preference)),
          render_handler_(render_handler),
          is_enhance_surface_(is_enhance_surface),
          native_window_(window)
    {
    }
    std::shared_ptr<PexaPreferenceDelegate> preference_delegate_;
    CefRefPtr<PexaRenderHandler> render_handler_;
    CefRefPtr<CefBrowser> browser_;
    bool is_enhance_surface_ = false;
    void* native_window_ = nullptr;
    uint32_t accelerated_widget_ = 0;
    std::unique_ptr<viz::RootCompositorFrameSinkImpl> root_sink_;
    uint32_t pexa_id_ = 0;
    IMPLEMENT_REFCOUNTING(PexaHandlerDelegate);
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_HANDLER_DELEGATE_H
