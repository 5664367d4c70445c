/*
 * Brings up GL on an X display, opens a window that composites a BGRA page with textured quads
 * over it, and offers a native image whose texture can be one of those quads. InitializeGl binds
 * the GL entry points and the display that the rest relies on, so it runs before Output::Create. A
 * PeerImage is made in the output's context, drawn through its producer, latched into its texture,
 * and then handed to Output::Present as a quad.
 */
#include "native_embed_bench_output.h"

#include <cstdlib>

#include "mivo_adapter_helper.h"
#include "native_image_adapter.h"
#include "pexa_native_window_tracker.h"
#include "port/ui/gl/frame_presenter_mivo.h"
#include "port/ui/gl/init/gl_initializer_mivo.h"
#include "port/ui/gl/native_image_texture_mivo.h"
#include "window.h"

namespace native_embed_bench {

// Both out parameters are written only after every step has succeeded; on false they keep the
// caller's values.
bool InitializeGl(EGLDisplay* display, EGLConfig* config)
{
    if (!getenv("DISPLAY")) return false;
    if (!gl::init::InitializeStaticGLBindings({gl::kGLImplementationEGLGLES2, gl::ANGLEImplementation::kNone})) return false;
    gl::GLDisplayEGL* egl = gl::init::InitializeGLOneOffPlatform(gl::GpuPreference::kDefault);
    if (!egl) return false;
    *display = egl->GetDisplay();
    *config = egl->config();
    return true;
}

// Members are destroyed in reverse order, so the presenter goes before the view it draws to, and
// the view before the surface and window.
struct Output::State {
    MIVO::sptr<MIVO::Tolvan::Window> window;
    MIVO::sptr<MIVO::Tolvan::Surface> surface;
    std::shared_ptr<gl::GLSurface> view;
    std::unique_ptr<gl::FramePresenterMivo> presenter;
    int width = 0;
    int height = 0;
};

Output::Output(std::unique_ptr<State> state) : state_(std::move(state)) {}
Output::~Output() = default;

std::unique_ptr<Output> Output::Create(int width, int height, EGLContext share_context)
{
    auto state = std::make_unique<State>();
    state->width = width;
    state->height = height;
    MIVO::sptr<MIVO::Tolvan::WindowOption> option = new MIVO::Tolvan::WindowOption();
    option->SetWindowRect({0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
    MIVO::Tolvan::WMError error = MIVO::Tolvan::WMError::WM_OK;
    state->window = MIVO::Tolvan::Window::Create("native_embed_bench", option, nullptr, error);
    if (!state->window) return nullptr;
    state->window->Show();
    state->surface = state->window->GetSurfaceNode()->GetSurface();
    // Takes the address of the State's own surface pointer. The State stays at one heap address
    // when its unique_ptr later moves into the Output.
    void* native =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetWindowAdapterInstance()->CreateNativeWindowFromSurface(&state->surface);
    if (!native) return nullptr;
    // The view surface is created from a 32-bit widget id, not from a pointer, so the native
    // window is first registered with the tracker.
    uint32_t widget = PexaNativeWindowTracker::Instance().AddNativeWindow(native);
    gl::GLDisplayEGL* display = gl::GLDisplayEGL::GetDisplayEGL(gl::GpuPreference::kDefault);
    state->view = gl::init::CreateViewGLSurface(display, static_cast<int32_t>(widget));
    if (!state->view) return nullptr;
    state->presenter = std::make_unique<gl::FramePresenterMivo>(display, state->view, share_context);
    if (!state->presenter->Initialize()) return nullptr;
    return std::unique_ptr<Output>(new Output(std::move(state)));
}

// Only the pointer goes on, with the size given to Create, so bgra must hold a whole frame: 300 x
// 200 at four bytes a pixel needs 240000 bytes.
bool Output::Present(const std::vector<uint8_t>& bgra, const std::vector<Quad>& quads)
{
    std::vector<gl::EmbedLayerQuad> embeds;
    for (const Quad& quad : quads) {
        gl::EmbedLayerQuad embed;
        embed.texture_id = quad.texture_id;
        for (int i = 0; i < 16; ++i) embed.transform[i] = quad.transform[i];
        embed.device_box = {quad.x, quad.y, quad.width, quad.height};
        embeds.push_back(embed);
    }
    return state_->presenter->Present(bgra.data(), state_->width, state_->height, embeds);
}

void Output::Finish()
{
    // glFinish acts on the calling thread's current context, so the output's context has to be
    // current here.
    gl::g_gl.glFinish();
}

bool Output::MakeCurrent()
{
    return state_->presenter->MakeCurrent();
}

struct PeerImage::State {
    GLuint texture = 0;
    std::shared_ptr<gl::NativeImageForTexture> image;
    MIVO::Pexa::NativeImageProducer* producer = nullptr;
};

PeerImage::PeerImage(std::unique_ptr<State> state) : state_(std::move(state)) {}

PeerImage::~PeerImage()
{
    // The image is attached to the texture, so it is released before the texture name is deleted.
    // The deletion needs the output's context current.
    state_->image.reset();
    if (state_->texture) gl::g_gl.glDeleteTextures(1, &state_->texture);
}

std::unique_ptr<PeerImage> PeerImage::Create(Output* output)
{
    // Texture names belong to the current context, so this precedes glGenTextures.
    if (!output->MakeCurrent()) return nullptr;
    auto state = std::make_unique<State>();
    gl::g_gl.glGenTextures(1, &state->texture);
    state->image = gl::CreateNativeImageForTexture(state->texture);
    if (!state->image) return nullptr;
    state->producer =
        static_cast<MIVO::Pexa::NativeImageProducer*>(state->image->adapter()->AquireNativeWindowFromNativeImage());
    if (!state->producer) return nullptr;
    std::unique_ptr<PeerImage> peer(new PeerImage(std::move(state)));
    // Only the texture id is filled in. The box stays zero for the caller to set on the copy that
    // quad() returns.
    peer->quad_.texture_id = peer->state_->texture;
    return peer;
}

bool PeerImage::Draw(int width, int height, float red)
{
    return DrawWithProducer(state_->producer, width, height, red);
}

void PeerImage::Latch()
{
    state_->image->adapter()->UpdateSurfaceImage();
    // The matrix belongs to the frame just latched, so it is read after the update; a quad copied
    // earlier keeps the old one.
    state_->image->adapter()->GetTransformMatrix(quad_.transform);
}

bool DrawWithProducer(void* producer, int width, int height, float red)
{
    auto* p = static_cast<MIVO::Pexa::NativeImageProducer*>(producer);
    // The clear has to sit between BeginFrame and EndFrame; a null producer or a refused frame
    // returns false before any GL call.
    if (!p || !p->BeginFrame(width, height)) return false;
    gl::g_gl.glClearColor(red, 0, 0, 1);
    gl::g_gl.glClear(GL_COLOR_BUFFER_BIT);
    return p->EndFrame();
}

}  // namespace native_embed_bench
