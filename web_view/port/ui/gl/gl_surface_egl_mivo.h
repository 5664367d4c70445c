// The view surface on the platform's native window: a plain window, or in
// enhance mode the host's own window whose EGL surface and context are
// given up first.
#ifndef MIVO_PEXA_PORT_GL_SURFACE_EGL_MIVO_H
#define MIVO_PEXA_PORT_GL_SURFACE_EGL_MIVO_H

#include <memory>

#include "ui/gl/gl_surface_egl.h"

namespace gl {

// What the host registers in enhance mode (the switch
// "mivo-enhance-surface"): four pointer-sized fields.
struct EnhanceSurfaceInfo {
    void* window;
    EGLDisplay display;
    EGLContext context;
    EGLSurface surface;
};

class NativeViewGLSurfaceEGLMivo : public NativeViewGLSurfaceEGL {
public:
    NativeViewGLSurfaceEGLMivo(GLDisplayEGL* display, void* window);
    // Sets the native window's buffer geometry to the size; the EGL surface
    // is neither made again nor asked.
    bool Resize(const gfx::Size& size, float scale_factor, int color_space, bool has_alpha) override;

private:
    void* native_window_;
};

std::shared_ptr<GLSurface> CreateNativeViewGLSurfaceEGLMivo(GLDisplayEGL* display, gfx::AcceleratedWidget widget);

}  // namespace gl

#endif  // MIVO_PEXA_PORT_GL_SURFACE_EGL_MIVO_H
