// A surfaceless Mesa context for the tests that draw, and a sampler that
// reads an external-OES texture back through a 4 x 4 target.
#ifndef MIVO_PEXA_TEST_GL_SUPPORT_H
#define MIVO_PEXA_TEST_GL_SUPPORT_H

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace MIVO {
namespace Pexa {
namespace {

// Gives tests an OpenGL ES 2 context that needs no window, and a way to see what an external
// texture contains. The constructor makes the context current on the calling thread and sets ok
// only when every step has worked, so a test must look at ok before it makes GL calls.
// SampleExternal relies on that current context: it builds a program through Compile, draws into
// its own framebuffer and returns the pixels. The anonymous namespace gives each source file that
// includes this header its own copy.
class GlContext {
public:
    GlContext()
    {
        // This entry point belongs to an EGL extension, so it is looked up at run time. If it is
        // absent the constructor returns early with ok still false.
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr) {
            return;
        }
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_ES_API)) {
            return;
        }
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                           EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                           EGL_NONE};
        EGLint count = 0;
        // eglChooseConfig can succeed and still match nothing, so the count is checked as well as
        // the result.
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count != 1) {
            return;
        }
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        // With no surface bound there is no default framebuffer to draw on, which is why drawing
        // code has to bring its own framebuffer object.
        ok = context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    }
    // The display stays initialised: terminating it unloads Mesa's driver,
    // whose few process-lifetime allocations LeakSanitizer then reports.
    ~GlContext()
    {
        if (display != EGL_NO_DISPLAY) {
            // Released first, because EGL puts off destroying a context for as long as it is
            // current on a thread.
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context != EGL_NO_CONTEXT) {
                eglDestroyContext(display, context);
            }
        }
    }
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    bool ok = false;
};

// Answers 0 when the source does not compile, which is what callers test for. A context must be
// current.
GLuint Compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status ? shader : 0;
}

// Draws the external texture over a 4 x 4 target and reads the pixels.
std::vector<uint8_t> SampleExternal(GLuint texture)
{
    const char* vertex = "attribute vec2 p; varying vec2 uv; void main() { uv = p * 0.5 + 0.5; "
                         "gl_Position = vec4(p, 0.0, 1.0); }";
    const char* fragment = "#extension GL_OES_EGL_image_external : require\n"
                           "precision mediump float; varying vec2 uv; uniform samplerExternalOES t;"
                           "void main() { gl_FragColor = texture2D(t, uv); }";
    GLuint program = glCreateProgram();
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
    EXPECT_NE(vs, 0u);
    EXPECT_NE(fs, 0u);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Attribute bindings take effect at link time, so this has to come before glLinkProgram. Slot
    // 0 is the one the vertex pointer uses below.
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    GLuint target = 0;
    GLuint framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    // Null data only allocates the storage; the draw below fills it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, 4, 4);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, texture);
    glUniform1i(glGetUniformLocation(program, "t"), 0);
    // As a strip, the four corners make two triangles that cover the whole target. The vertex
    // shader maps -1 to 0 and 1 to 1, so the full texture is sampled.
    const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // 16 pixels of 4 bytes, 64 in all. Rows run from the bottom up, so the pixel at x 1, y 2
    // starts at byte (2 * 4 + 1) * 4 = 36.
    std::vector<uint8_t> pixels(4 * 4 * 4);
    glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return pixels;
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO

#endif
