// The output stage on the native window: a page's BGRA frame uploaded into
// a texture, drawn into the view surface and swapped. Its swap is the one
// the frame-loss statistic times.
#ifndef MIVO_PEXA_PORT_FRAME_PRESENTER_MIVO_H
#define MIVO_PEXA_PORT_FRAME_PRESENTER_MIVO_H

#include <cstdint>
#include <memory>

#include "ui/gl/gl_surface_egl.h"

namespace gl {

class FramePresenterMivo {
public:
    FramePresenterMivo(GLDisplayEGL* display, std::shared_ptr<GLSurface> surface);
    ~FramePresenterMivo();
    FramePresenterMivo(const FramePresenterMivo&) = delete;
    FramePresenterMivo& operator=(const FramePresenterMivo&) = delete;

    // An ES 3 context current on the surface; false (logged) otherwise.
    bool Initialize();
    // Draws the frame (BGRA, top row first, rows of width * 4 bytes) over
    // the whole surface and swaps.
    bool Present(const uint8_t* bgra, int width, int height);
    // The swap alone, as the output stage's "SwapBuffers".
    bool SwapBuffers();

private:
    GLDisplayEGL* display_;
    std::shared_ptr<GLSurface> surface_;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint texture_ = 0;
    GLuint framebuffer_ = 0;
    int texture_width_ = 0;
    int texture_height_ = 0;
};

// A web view's frames drawn into its native window (normal mode): GL set
// up once per process, the window registered with the tracker and its view
// surface made through the view-surface factory. Null (logged) when GL or
// the surface cannot be had; frames then only go to the host's callback.
class WindowOutputMivo {
public:
    static std::unique_ptr<WindowOutputMivo> Create(void* native_window);
    bool Present(const uint8_t* bgra, int width, int height) { return presenter_->Present(bgra, width, height); }

private:
    std::shared_ptr<GLSurface> surface_;
    std::unique_ptr<FramePresenterMivo> presenter_;
};

}  // namespace gl

#endif  // MIVO_PEXA_PORT_FRAME_PRESENTER_MIVO_H
