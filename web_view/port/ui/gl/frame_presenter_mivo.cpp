#include "port/ui/gl/frame_presenter_mivo.h"

#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include "base/logging.h"
#include "base/trace_event/trace_event.h"
#include "pexa_native_window_tracker.h"
#include "port/base/report_loss_frame.h"
#include "port/ui/gl/init/gl_initializer_mivo.h"

namespace gl {

FramePresenterMivo::FramePresenterMivo(GLDisplayEGL* display, std::shared_ptr<GLSurface> surface)
    : display_(display), surface_(std::move(surface))
{
}

FramePresenterMivo::~FramePresenterMivo()
{
    if (context_ == EGL_NO_CONTEXT) return;
    if (framebuffer_) g_gl.glDeleteFramebuffers(1, &framebuffer_);
    if (texture_) g_gl.glDeleteTextures(1, &texture_);
    g_egl.eglMakeCurrent(display_->GetDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    g_egl.eglDestroyContext(display_->GetDisplay(), context_);
}

bool FramePresenterMivo::Initialize()
{
    if (!display_ || !display_->initialized() || !surface_ || surface_->GetHandle() == EGL_NO_SURFACE) {
        LOG(ERROR) << "frame presenter without a surface";
        return false;
    }
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    context_ = g_egl.eglCreateContext(display_->GetDisplay(), display_->config(), EGL_NO_CONTEXT, attributes);
    if (context_ == EGL_NO_CONTEXT ||
        !g_egl.eglMakeCurrent(display_->GetDisplay(), surface_->GetHandle(), surface_->GetHandle(), context_)) {
        LOG(ERROR) << "no GL context on the view surface: " << g_egl.eglGetError();
        return false;
    }
    g_gl.glGenTextures(1, &texture_);
    g_gl.glGenFramebuffers(1, &framebuffer_);
    return true;
}

bool FramePresenterMivo::Present(const uint8_t* bgra, int width, int height)
{
    if (context_ == EGL_NO_CONTEXT || width <= 0 || height <= 0) return false;
    g_gl.glBindTexture(GL_TEXTURE_2D, texture_);
    if (width != texture_width_ || height != texture_height_) {
        g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra);
        texture_width_ = width;
        texture_height_ = height;
    } else {
        g_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra);
    }
    g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    g_gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    g_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gfx::Size size = surface_->GetSize();
    // The frame's top row first: drawn upside down into GL's bottom-up target.
    g_gl.glBlitFramebuffer(0, 0, width, height, 0, size.height, size.width, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return SwapBuffers();
}

bool FramePresenterMivo::SwapBuffers()
{
    TRACE_EVENT0("viz", "SkiaOutputSurfaceImplOnGpu::SwapBuffers");
    base::ReportLossFrame::GetInstance()->RecordSwap();
    return surface_->SwapBuffers();
}

std::unique_ptr<WindowOutputMivo> WindowOutputMivo::Create(void* native_window)
{
    static GLDisplayEGL* display = [] {
        bool bound = init::InitializeStaticGLBindings({kGLImplementationEGLGLES2, ANGLEImplementation::kNone});
        return bound ? init::InitializeGLOneOffPlatform(GpuPreference::kDefault) : nullptr;
    }();
    if (!display || !native_window) {
        LOG(ERROR) << "no GL output for the native window";
        return nullptr;
    }
    auto output = std::unique_ptr<WindowOutputMivo>(new WindowOutputMivo());
    uint32_t widget = PexaNativeWindowTracker::Instance().AddNativeWindow(native_window);
    output->surface_ = init::CreateViewGLSurface(display, static_cast<gfx::AcceleratedWidget>(widget));
    if (!output->surface_) return nullptr;
    output->presenter_ = std::make_unique<FramePresenterMivo>(display, output->surface_);
    if (!output->presenter_->Initialize()) return nullptr;
    return output;
}

}  // namespace gl
