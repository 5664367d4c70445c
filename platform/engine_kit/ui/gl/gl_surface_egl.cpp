#include "ui/gl/gl_surface_egl.h"

#include <map>
#include <mutex>

#include "base/logging.h"
#include "base/trace_event/trace_event.h"

namespace gl {

GLDisplayEGL* GLDisplayEGL::GetDisplayEGL(GpuPreference preference)
{
    static std::mutex mutex;
    static auto* displays = new std::map<GpuPreference, GLDisplayEGL*>();
    std::lock_guard<std::mutex> lock(mutex);
    GLDisplayEGL*& display = (*displays)[preference];
    if (!display) display = new GLDisplayEGL();
    return display;
}

bool GLDisplayEGL::Initialize(EGLNativeDisplayType native_display)
{
    if (display_ != EGL_NO_DISPLAY) return true;
    if (!g_egl.eglGetDisplay) {
        LOG(ERROR) << "EGL bindings are not initialised";
        return false;
    }
    EGLDisplay display = g_egl.eglGetDisplay(native_display);
    if (display == EGL_NO_DISPLAY || !g_egl.eglInitialize(display, nullptr, nullptr) ||
        !g_egl.eglBindAPI(EGL_OPENGL_ES_API)) {
        LOG(ERROR) << "eglInitialize failed: " << (g_egl.eglGetError ? g_egl.eglGetError() : 0);
        return false;
    }
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_WINDOW_BIT,
                                 EGL_RED_SIZE,        8,                   EGL_GREEN_SIZE,   8,
                                 EGL_BLUE_SIZE,       8,                   EGL_NONE};
    EGLint count = 0;
    if (!g_egl.eglChooseConfig(display, attributes, &config_, 1, &count) || count < 1) {
        LOG(ERROR) << "no EGL window config";
        return false;
    }
    display_ = display;
    return true;
}

NativeViewGLSurfaceEGL::NativeViewGLSurfaceEGL(GLDisplayEGL* display, EGLNativeWindowType window,
                                               std::unique_ptr<VSyncProvider>)
    : display_(display), window_(window)
{
}

NativeViewGLSurfaceEGL::~NativeViewGLSurfaceEGL() { Destroy(); }

bool NativeViewGLSurfaceEGL::Initialize()
{
    if (!display_ || !display_->initialized()) {
        LOG(ERROR) << "no EGL display for the view surface";
        return false;
    }
    if (!window_) {
        LOG(ERROR) << "the view surface has no window";
        return false;
    }
    surface_ = g_egl.eglCreateWindowSurface(display_->GetDisplay(), display_->config(), window_, nullptr);
    if (surface_ == EGL_NO_SURFACE) {
        LOG(ERROR) << "eglCreateWindowSurface failed: " << g_egl.eglGetError();
        return false;
    }
    return true;
}

void NativeViewGLSurfaceEGL::Destroy()
{
    if (surface_ != EGL_NO_SURFACE) {
        g_egl.eglDestroySurface(display_->GetDisplay(), surface_);
        surface_ = EGL_NO_SURFACE;
    }
}

bool NativeViewGLSurfaceEGL::Resize(const gfx::Size& size, float, int, bool)
{
    size_ = size;
    return true;
}

bool NativeViewGLSurfaceEGL::SwapBuffers()
{
    return surface_ != EGL_NO_SURFACE && g_egl.eglSwapBuffers(display_->GetDisplay(), surface_);
}

gfx::Size NativeViewGLSurfaceEGL::GetSize()
{
    gfx::Size size;
    if (surface_ == EGL_NO_SURFACE) return size_;
    g_egl.eglQuerySurface(display_->GetDisplay(), surface_, EGL_WIDTH, &size.width);
    g_egl.eglQuerySurface(display_->GetDisplay(), surface_, EGL_HEIGHT, &size.height);
    return size;
}

namespace init {
namespace {
ViewSurfaceFactory g_factory = nullptr;
}

void SetViewSurfaceFactory(ViewSurfaceFactory factory) { g_factory = factory; }

std::shared_ptr<GLSurface> CreateViewGLSurface(GLDisplayEGL* display, gfx::AcceleratedWidget widget)
{
    TRACE_EVENT0("gpu", "gl::init::CreateViewGLSurface");
    if (!GetGLImplementationParts().IsEGL()) return nullptr;
    std::shared_ptr<GLSurface> surface;
    if (widget == 0) {
        surface = std::make_shared<StubGLSurface>();
    } else if (g_factory) {
        surface = g_factory(display, widget);
    }
    if (!surface || !surface->Initialize()) return nullptr;
    return surface;
}

}  // namespace init
}  // namespace gl
