// EGL displays and surfaces of the kit's GL layer, and the view-surface
// factory a platform fills in.
#ifndef ENGINE_KIT_UI_GL_GL_SURFACE_EGL_H
#define ENGINE_KIT_UI_GL_GL_SURFACE_EGL_H

#include <cstdint>
#include <memory>

#include "ui/gl/gl_bindings.h"

namespace gfx {
struct Size {
    int width = 0;
    int height = 0;
};
// A window as the kit carries it between processes: a 32-bit id.
using AcceleratedWidget = int32_t;
}  // namespace gfx

namespace gl {

enum class GpuPreference { kDefault = 0, kLowPower = 1, kHighPerformance = 2 };

class GLDisplayEGL {
public:
    // The process's display for the preference (made on first use).
    static GLDisplayEGL* GetDisplayEGL(GpuPreference preference);
    // eglGetDisplay on native_display, eglInitialize, GLES bound, an RGBA8
    // window config chosen. False (logged) on failure.
    bool Initialize(EGLNativeDisplayType native_display);
    bool initialized() const { return display_ != EGL_NO_DISPLAY; }
    EGLDisplay GetDisplay() const { return display_; }
    EGLConfig config() const { return config_; }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLConfig config_ = nullptr;
};

// Where a surface learns the display's vsync (none on this platform).
class VSyncProvider {
public:
    virtual ~VSyncProvider() = default;
};

class GLSurface {
public:
    virtual ~GLSurface() = default;
    virtual bool Initialize() = 0;
    virtual void Destroy() = 0;
    virtual bool Resize(const gfx::Size& size, float scale_factor, int color_space, bool has_alpha) = 0;
    virtual bool SwapBuffers() = 0;
    virtual EGLSurface GetHandle() = 0;
    virtual gfx::Size GetSize() = 0;
    virtual bool IsStub() const { return false; }
};

// Draws nothing (a view without a window).
class StubGLSurface : public GLSurface {
public:
    bool Initialize() override { return true; }
    void Destroy() override {}
    bool Resize(const gfx::Size& size, float, int, bool) override
    {
        size_ = size;
        return true;
    }
    bool SwapBuffers() override { return true; }
    EGLSurface GetHandle() override { return EGL_NO_SURFACE; }
    gfx::Size GetSize() override { return size_; }
    bool IsStub() const override { return true; }

private:
    gfx::Size size_;
};

// An EGL window surface on a native window.
class NativeViewGLSurfaceEGL : public GLSurface {
public:
    NativeViewGLSurfaceEGL(GLDisplayEGL* display, EGLNativeWindowType window, std::unique_ptr<VSyncProvider> vsync);
    ~NativeViewGLSurfaceEGL() override;
    // Fails (logged) without a window or when EGL refuses it.
    bool Initialize() override;
    void Destroy() override;
    // The kit's own resize: the window keeps its buffers; the surface
    // follows what the window reports.
    bool Resize(const gfx::Size& size, float scale_factor, int color_space, bool has_alpha) override;
    bool SwapBuffers() override;
    EGLSurface GetHandle() override { return surface_; }
    gfx::Size GetSize() override;
    GLDisplayEGL* display() const { return display_; }
    EGLNativeWindowType window() const { return window_; }

private:
    GLDisplayEGL* display_;
    EGLNativeWindowType window_;
    EGLSurface surface_ = EGL_NO_SURFACE;
    gfx::Size size_;
};

namespace init {

// What a platform makes for a non-zero widget when the implementation is
// EGL; null when it cannot.
using ViewSurfaceFactory = std::shared_ptr<GLSurface> (*)(GLDisplayEGL* display, gfx::AcceleratedWidget widget);
void SetViewSurfaceFactory(ViewSurfaceFactory factory);
// The view surface for a widget, initialised: the stub for widget 0, the
// platform's for any other when GL is EGL, none otherwise or on failure.
std::shared_ptr<GLSurface> CreateViewGLSurface(GLDisplayEGL* display, gfx::AcceleratedWidget widget);

}  // namespace init
}  // namespace gl

#endif
