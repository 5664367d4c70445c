/*
 * Draws a page frame with one external texture on top into a new window and samples the result.
 * The window's surface becomes a native window, the tracker turns that into a widget id, and the
 * GL surface is created from the id. The presenter then draws page and quad in one call, and the
 * pixels are read from the X window. The GL display is looked up here, not initialised, so GL
 * start-up has to come first.
 */
#include "embed_output.h"

#include <memory>

#include "mivo_adapter_helper.h"
#include "pexa_native_window_tracker.h"
#include "port/ui/gl/frame_presenter_mivo.h"
#include "port/ui/gl/init/gl_initializer_mivo.h"
#include "window.h"

namespace web_view_test {

bool PresentPageWithEmbed(EGLContext share_context, const std::vector<uint8_t>& bgra, int width, int height,
                          uint32_t texture_id, const EmbedBox& box, const std::vector<std::pair<int, int>>& points,
                          std::vector<Rgb>* colours)
{
    MIVO::sptr<MIVO::Tolvan::WindowOption> option = new MIVO::Tolvan::WindowOption();
    option->SetWindowRect({0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
    MIVO::Tolvan::WMError error = MIVO::Tolvan::WMError::WM_OK;
    MIVO::sptr<MIVO::Tolvan::Window> window = MIVO::Tolvan::Window::Create("native_embed_output", option, nullptr, error);
    if (!window) return false;
    window->Show();
    MIVO::sptr<MIVO::Tolvan::Surface> surface_node = window->GetSurfaceNode()->GetSurface();
    void* native_window =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetWindowAdapterInstance()->CreateNativeWindowFromSurface(&surface_node);
    if (!native_window) return false;
    // CreateViewGLSurface takes a widget number rather than a pointer, so the native window must
    // be registered before the surface is made.
    uint32_t widget = PexaNativeWindowTracker::Instance().AddNativeWindow(native_window);
    gl::GLDisplayEGL* display = gl::GLDisplayEGL::GetDisplayEGL(gl::GpuPreference::kDefault);
    std::shared_ptr<gl::GLSurface> surface = gl::init::CreateViewGLSurface(display, static_cast<int32_t>(widget));
    if (!surface) return false;
    // The presenter is given the share context so that texture_id, created in another context,
    // names the same texture here.
    gl::FramePresenterMivo presenter(display, surface, share_context);
    if (!presenter.Initialize()) return false;
    gl::EmbedLayerQuad quad;
    quad.texture_id = texture_id;
    quad.device_box = {box.x, box.y, box.width, box.height};
    if (!presenter.Present(bgra.data(), width, height, {quad})) return false;
    // Reached only after a successful present, so on failure the caller's vector keeps its old
    // content.
    colours->clear();
    // Results follow the order of the points: colours[i] belongs to points[i].
    for (const auto& point : points) colours->push_back(PixelAt(window->GetXWindow(), point.first, point.second));
    return true;
}

}  // namespace web_view_test
