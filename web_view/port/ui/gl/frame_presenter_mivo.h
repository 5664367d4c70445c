// The output stage on the native window: a page's BGRA frame uploaded into
// a texture, drawn into the view surface and swapped. Its swap is the one
// the frame-loss statistic times.
#ifndef MIVO_PEXA_PORT_FRAME_PRESENTER_MIVO_H
#define MIVO_PEXA_PORT_FRAME_PRESENTER_MIVO_H

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/gl/gl_surface_egl.h"

namespace gl {

// One native embed's current frame blended over the page (same-layer
// display; premultiplied): an external (GL_TEXTURE_EXTERNAL_OES) texture of the
// presenter's context or of one it shares with, the image's texture
// transform, and the owner's box in device pixels of the surface (origin
// at the top left).
struct EmbedLayerQuad {
    GLuint texture_id = 0;
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Box {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    } device_box;
};

class FramePresenterMivo {
public:
    // share_context: a context whose textures the embeds' quads name (the
    // GPU service's), or none.
    FramePresenterMivo(GLDisplayEGL* display, std::shared_ptr<GLSurface> surface,
                       EGLContext share_context = EGL_NO_CONTEXT);
    ~FramePresenterMivo();
    FramePresenterMivo(const FramePresenterMivo&) = delete;
    FramePresenterMivo& operator=(const FramePresenterMivo&) = delete;

    // An ES 3 context current on the surface; false (logged) otherwise.
    bool Initialize();
    // Draws the frame (BGRA, top row first, rows of width * 4 bytes) over
    // the whole surface and swaps.
    bool Present(const uint8_t* bgra, int width, int height) { return Present(bgra, width, height, {}); }
    // The frame, then each embed's quad over it in order, then the swap.
    // False (logged) when the quads cannot be drawn; the page is still
    // shown.
    bool Present(const uint8_t* bgra, int width, int height, const std::vector<EmbedLayerQuad>& embeds);
    // Makes the presenter's context current on its surface (a producer on
    // this thread may have made its own current).
    bool MakeCurrent();
    // The swap alone, as the output stage's "SwapBuffers".
    bool SwapBuffers();

private:
    bool DrawEmbeds(const std::vector<EmbedLayerQuad>& embeds);
    bool BuildEmbedProgram();
    GLDisplayEGL* display_;
    std::shared_ptr<GLSurface> surface_;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint texture_ = 0;
    GLuint framebuffer_ = 0;
    EGLContext share_context_;
    GLuint embed_program_ = 0;
    GLint transform_location_ = -1;
    bool embed_program_failed_ = false;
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
