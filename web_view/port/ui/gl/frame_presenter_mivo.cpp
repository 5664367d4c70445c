/*
 * Puts frames on a native window and reads embed images back to memory. FramePresenterMivo uploads
 * a BGRA frame, blits it to its surface, draws the embeds' external textures over it and swaps;
 * WindowOutputMivo builds the surface and presenter for a window. EmbedFrameReaderMivo draws one
 * external texture into an offscreen target and returns its pixels. Both use the program from
 * LinkEmbedProgram, and the display comes from one static in OutputDisplay. GL objects belong to
 * the context current when they are made, so it must be current again for drawing and deletion.
 */
#include "port/ui/gl/frame_presenter_mivo.h"
#include "port/ui/gl/embed_frame_reader_mivo.h"

#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include "base/logging.h"
#include "base/trace_event/trace_event.h"
#include "pexa_native_window_tracker.h"
#include "port/base/report_loss_frame.h"
#include "port/ui/gl/init/gl_initializer_mivo.h"

namespace gl {

namespace {

constexpr GLenum kTextureExternalOES = 0x8D65;  // GL_TEXTURE_EXTERNAL_OES

// The quad's corners run from -1 to 1, and the shader derives the texture coordinates from them:
// (-1, -1) becomes (0, 0) and (1, 1) becomes (1, 1), before the image's own transform is applied.
const char kEmbedVertexShader[] =
    "attribute vec2 a_position;\n"
    "uniform mat4 u_transform;\n"
    "varying vec2 v_uv;\n"
    "void main() {\n"
    "  vec2 uv = a_position * 0.5 + 0.5;\n"
    "  v_uv = (u_transform * vec4(uv, 0.0, 1.0)).xy;\n"
    "  gl_Position = vec4(a_position, 0.0, 1.0);\n"
    "}\n";
const char kEmbedFragmentShader[] =
    "#extension GL_OES_EGL_image_external : require\n"
    "precision mediump float;\n"
    "uniform samplerExternalOES u_texture;\n"
    "varying vec2 v_uv;\n"
    "void main() { gl_FragColor = texture2D(u_texture, v_uv); }\n";

// Returns 0 on failure with the shader already deleted, so the caller has nothing to release.
GLuint CompileShader(GLenum type, const char* source)
{
    GLuint shader = g_gl.glCreateShader(type);
    if (!shader) return 0;
    g_gl.glShaderSource(shader, 1, &source, nullptr);
    g_gl.glCompileShader(shader);
    GLint compiled = 0;
    g_gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        g_gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLDisplayEGL* OutputDisplay()
{
    // The set-up is tried once per process; a failure is kept as null and not tried again.
    static GLDisplayEGL* display = [] {
        bool bound = init::InitializeStaticGLBindings({kGLImplementationEGLGLES2, ANGLEImplementation::kNone});
        return bound ? init::InitializeGLOneOffPlatform(GpuPreference::kDefault) : nullptr;
    }();
    return display;
}

// The program that samples an embed's external image through u_transform,
// bound, with its sampler on unit 0; 0 when it cannot be built.
GLuint LinkEmbedProgram(GLint* transform_location)
{
    // Each step runs only if the one before gave an object, so any failure leaves linked at 0 and
    // falls through to the shared clean-up below.
    GLuint vertex = CompileShader(GL_VERTEX_SHADER, kEmbedVertexShader);
    GLuint fragment = vertex ? CompileShader(GL_FRAGMENT_SHADER, kEmbedFragmentShader) : 0;
    GLuint program = fragment ? g_gl.glCreateProgram() : 0;
    GLint linked = 0;
    if (program) {
        g_gl.glAttachShader(program, vertex);
        g_gl.glAttachShader(program, fragment);
        // Attribute locations take effect at link time, so this has to precede glLinkProgram. Both
        // draw paths feed their vertices to index 0 without looking it up.
        g_gl.glBindAttribLocation(program, 0, "a_position");
        g_gl.glLinkProgram(program);
        g_gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    }
    // Shaders attached to a program are only marked for deletion and go with it, so this is right
    // on success and failure alike.
    if (vertex) g_gl.glDeleteShader(vertex);
    if (fragment) g_gl.glDeleteShader(fragment);
    if (!linked) {
        if (program) g_gl.glDeleteProgram(program);
        return 0;
    }
    *transform_location = g_gl.glGetUniformLocation(program, "u_transform");
    // glUniform1i writes to the program in use, so it must be bound first.
    g_gl.glUseProgram(program);
    g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_texture"), 0);
    return program;
}

}  // namespace

bool OutputEglDisplay(void** display, void** config)
{
    GLDisplayEGL* egl = OutputDisplay();
    if (!egl || !display || !config) return false;
    *display = egl->GetDisplay();
    *config = egl->config();
    return true;
}

FramePresenterMivo::FramePresenterMivo(GLDisplayEGL* display, std::shared_ptr<GLSurface> surface,
                                       EGLContext share_context)
    : display_(display), surface_(std::move(surface)), share_context_(share_context)
{
}

FramePresenterMivo::~FramePresenterMivo()
{
    if (context_ == EGL_NO_CONTEXT) return;
    // Its objects go in its own context, whatever a producer made current.
    MakeCurrent();
    if (embed_program_) g_gl.glDeleteProgram(embed_program_);
    if (framebuffer_) g_gl.glDeleteFramebuffers(1, &framebuffer_);
    if (texture_) g_gl.glDeleteTextures(1, &texture_);
    // A context that is still current would only be marked for destruction, so it is released
    // before eglDestroyContext.
    g_egl.eglMakeCurrent(display_->GetDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    g_egl.eglDestroyContext(display_->GetDisplay(), context_);
}

bool FramePresenterMivo::Initialize()
{
    // The surface is needed up front, as the new context is made current on it.
    if (!display_ || !display_->initialized() || !surface_ || surface_->GetHandle() == EGL_NO_SURFACE) {
        LOG(ERROR) << "frame presenter without a surface";
        return false;
    }
    // Version 3 is required because Present uses glBlitFramebuffer, which OpenGL ES 2 lacks.
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    context_ = g_egl.eglCreateContext(display_->GetDisplay(), display_->config(), share_context_, attributes);
    // If making it current fails, context_ stays set and the destructor destroys it.
    if (context_ == EGL_NO_CONTEXT ||
        !g_egl.eglMakeCurrent(display_->GetDisplay(), surface_->GetHandle(), surface_->GetHandle(), context_)) {
        LOG(ERROR) << "no GL context on the view surface: " << g_egl.eglGetError();
        return false;
    }
    g_gl.glGenTextures(1, &texture_);
    g_gl.glGenFramebuffers(1, &framebuffer_);
    return true;
}

bool FramePresenterMivo::MakeCurrent()
{
    if (context_ == EGL_NO_CONTEXT) return false;
    if (g_egl.eglGetCurrentContext() == context_) return true;
    return g_egl.eglMakeCurrent(display_->GetDisplay(), surface_->GetHandle(), surface_->GetHandle(), context_);
}

// The pixels must be tightly packed, width * height * 4 bytes. An embed's texture_id must be a
// name valid in this context or its share group.
bool FramePresenterMivo::Present(const uint8_t* bgra, int width, int height, const std::vector<EmbedLayerQuad>& embeds)
{
    if (context_ == EGL_NO_CONTEXT || width <= 0 || height <= 0 || !MakeCurrent()) return false;
    g_gl.glBindTexture(GL_TEXTURE_2D, texture_);
    // Storage is allocated only when the frame size changes; frames of the same size overwrite the
    // existing texture.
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
    // The frame is stretched to the whole surface, whatever its proportions. For a 400x300 frame
    // on an 800x600 surface, source row 0 lands at y 600, GL's top edge, and row 300 at y 0.
    gfx::Size size = surface_->GetSize();
    // The frame's top row first: drawn upside down into GL's bottom-up target.
    g_gl.glBlitFramebuffer(0, 0, width, height, 0, size.height, size.width, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    bool embeds_drawn = embeds.empty() || DrawEmbeds(embeds);
    // The swap comes first in the expression, so the page still reaches the screen when the embeds
    // could not be drawn; the caller gets false in that case.
    return SwapBuffers() && embeds_drawn;
}

// Built with the first frame that has embeds. The failure flag keeps later frames from compiling
// again and repeating the error.
bool FramePresenterMivo::BuildEmbedProgram()
{
    if (embed_program_) return true;
    if (embed_program_failed_) return false;
    embed_program_ = LinkEmbedProgram(&transform_location_);
    if (!embed_program_) {
        // Once: without external-image sampling no embed can be drawn.
        LOG(ERROR) << "[NativeEmbed] no program to draw native embeds over the frame";
        embed_program_failed_ = true;
        return false;
    }
    return true;
}

bool FramePresenterMivo::DrawEmbeds(const std::vector<EmbedLayerQuad>& embeds)
{
    if (!BuildEmbedProgram()) return false;
    static const GLfloat kQuad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    gfx::Size size = surface_->GetSize();
    g_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_gl.glUseProgram(embed_program_);
    g_gl.glActiveTexture(GL_TEXTURE0);
    // The last argument is a client memory address, which holds only while no buffer is bound to
    // GL_ARRAY_BUFFER.
    g_gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
    g_gl.glEnableVertexAttribArray(0);
    // An embed's layer is not opaque: the page shows through what the host
    // left transparent (its images are premultiplied).
    g_gl.glEnable(GL_BLEND);
    // Premultiplied colour is added as it is, and the page is scaled by what alpha leaves.
    // Quarter-opaque red (0.25, 0, 0, 0.25) over white gives 0.25 + 0.75 = 1 for red and 0.75 for
    // green and blue.
    g_gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const EmbedLayerQuad& embed : embeds) {
        // The quad fills its viewport, so the viewport alone places the embed: on a surface 600
        // high, a box at y 100 with height 200 gets viewport y 300. Embeds later in the list cover
        // earlier ones.
        const EmbedLayerQuad::Box& box = embed.device_box;
        if (!embed.texture_id || box.width <= 0 || box.height <= 0) continue;
        // The box is top-down; GL's window origin is the bottom left.
        g_gl.glViewport(box.x, size.height - box.y - box.height, box.width, box.height);
        g_gl.glBindTexture(kTextureExternalOES, embed.texture_id);
        g_gl.glUniformMatrix4fv(transform_location_, 1, GL_FALSE, embed.transform);
        g_gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    g_gl.glDisable(GL_BLEND);
    g_gl.glBindTexture(kTextureExternalOES, 0);
    g_gl.glViewport(0, 0, size.width, size.height);
    return true;
}

bool FramePresenterMivo::SwapBuffers()
{
    TRACE_EVENT0("viz", "SkiaOutputSurfaceImplOnGpu::SwapBuffers");
    // Recorded before the surface swaps, so a swap that then fails has been counted too.
    base::ReportLossFrame::GetInstance()->RecordSwap();
    return surface_->SwapBuffers();
}

std::unique_ptr<WindowOutputMivo> WindowOutputMivo::Create(void* native_window)
{
    GLDisplayEGL* display = OutputDisplay();
    if (!display || !native_window) {
        LOG(ERROR) << "no GL output for the native window";
        return nullptr;
    }
    auto output = std::unique_ptr<WindowOutputMivo>(new WindowOutputMivo());
    // The surface is created from the id the tracker returns for the window, not from the pointer
    // itself.
    uint32_t widget = PexaNativeWindowTracker::Instance().AddNativeWindow(native_window);
    output->surface_ = init::CreateViewGLSurface(display, static_cast<gfx::AcceleratedWidget>(widget));
    if (!output->surface_) return nullptr;
    output->presenter_ = std::make_unique<FramePresenterMivo>(display, output->surface_);
    // The early returns drop output, and with it whatever surface and presenter it already holds.
    if (!output->presenter_->Initialize()) return nullptr;
    return output;
}

// The reader owns no context, unlike the presenter, so it cannot make the right one current by
// itself.
EmbedFrameReaderMivo::~EmbedFrameReaderMivo()
{
    if (program_) g_gl.glDeleteProgram(program_);
    if (framebuffer_) g_gl.glDeleteFramebuffers(1, &framebuffer_);
    if (target_) g_gl.glDeleteTextures(1, &target_);
}

bool EmbedFrameReaderMivo::Build()
{
    if (program_) return true;
    if (failed_) return false;
    GLint transform_location = -1;
    program_ = LinkEmbedProgram(&transform_location);
    transform_location_ = transform_location;
    if (!program_) {
        LOG(ERROR) << "[NativeEmbed] no program to read native embed frames";
        failed_ = true;
        return false;
    }
    g_gl.glGenFramebuffers(1, &framebuffer_);
    return true;
}

bool EmbedFrameReaderMivo::Read(uint32_t external_texture, const float transform[16], int width, int height,
                                std::vector<uint8_t>* bgra)
{
    // A box past any surface this output makes is refused, not allocated.
    constexpr int kMaxSide = 8192;
    // Build comes last so that bad arguments cause no GL work. At the limit the pixels take 8192 *
    // 8192 * 4 bytes, 256 MiB, for each of the two buffers. When false is returned, bgra is left
    // untouched.
    if (!external_texture || !transform || !bgra || width <= 0 || height <= 0 || width > kMaxSide ||
        height > kMaxSide || !Build()) {
        return false;
    }
    // The target is kept between calls and gets new storage only when the box size changes.
    if (!target_ || width != target_width_ || height != target_height_) {
        if (!target_) g_gl.glGenTextures(1, &target_);
        g_gl.glBindTexture(GL_TEXTURE_2D, target_);
        g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        target_width_ = width;
        target_height_ = height;
    }
    g_gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    g_gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
    static const GLfloat kQuad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    g_gl.glViewport(0, 0, width, height);
    g_gl.glUseProgram(program_);
    g_gl.glActiveTexture(GL_TEXTURE0);
    g_gl.glBindTexture(kTextureExternalOES, external_texture);
    g_gl.glUniformMatrix4fv(transform_location_, 1, GL_FALSE, transform);
    g_gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
    g_gl.glEnableVertexAttribArray(0);
    // With blending off the quad replaces each pixel, alpha included, so nothing of the previous
    // image or of fresh, undefined storage shows through.
    g_gl.glDisable(GL_BLEND);
    g_gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    // RGBA with unsigned bytes is the pair OpenGL ES guarantees for reading such a target, hence
    // the channel swap below instead of a direct BGRA read.
    g_gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    g_gl.glBindTexture(kTextureExternalOES, 0);
    // The default framebuffer is bound again, but the viewport, program and vertex attribute 0
    // stay as set here, so the caller must set its own before drawing.
    g_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL's rows run bottom up; the quad maps the image's top to the top.
    bgra->resize(rgba.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        // With height 3, output row 0 comes from GL row 2 and output row 2 from GL row 0.
        const uint8_t* from = &rgba[static_cast<size_t>(height - 1 - y) * row];
        uint8_t* to = &(*bgra)[static_cast<size_t>(y) * row];
        // Red and blue change places while green and alpha stay: bytes 10, 20, 30, 40 become 30,
        // 20, 10, 40.
        for (size_t x = 0; x < row; x += 4) {
            to[x] = from[x + 2];
            to[x + 1] = from[x + 1];
            to[x + 2] = from[x];
            to[x + 3] = from[x + 3];
        }
    }
    return true;
}

}  // namespace gl
