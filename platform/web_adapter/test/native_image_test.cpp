// The native image over Mesa (llvmpipe, surfaceless): a frame drawn into
// the producer is latched and sampled through an external-OES texture.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "mivo_adapter_helper.h"
#include "web_adapter_testing.h"

namespace MIVO {
namespace Pexa {
namespace {

class GlContext {
public:
    GlContext()
    {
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
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count != 1) {
            return;
        }
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        ok = context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    }
    // The display stays initialised: terminating it unloads Mesa's driver,
    // whose few process-lifetime allocations LeakSanitizer then reports.
    ~GlContext()
    {
        if (display != EGL_NO_DISPLAY) {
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
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    GLuint target = 0;
    GLuint framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, 4, 4);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, texture);
    glUniform1i(glGetUniformLocation(program, "t"), 0);
    const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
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

class Listener : public FrameAvailableListener {
public:
    void* GetContext() override { return &frames; }
    OnFrameAvailableCb GetOnFrameAvailableCb() override
    {
        return [](void* context) { ++*static_cast<std::atomic<int>*>(context); };
    }
    std::atomic<int> frames {0};
};

TEST(NativeImageTest, LatchedProducerFrameIsSampledThroughExternalOes)
{
    GlContext gl;
    if (!gl.ok) {
        GTEST_SKIP() << "no surfaceless EGL display here";
    }
    auto image = MivoAdapterHelper::GetInstance()->CreateNativeImageAdapter();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->AquireNativeWindowFromNativeImage(), nullptr);
    GLuint external = 0;
    glGenTextures(1, &external);
    image->AttachToTexture(external, TEXTURE_EXTERNAL_OES);
    auto* producer = static_cast<NativeImageProducer*>(image->AquireNativeWindowFromNativeImage());
    ASSERT_NE(producer, nullptr);
    Listener listener;
    ASSERT_EQ(image->SetOnFrameAvailListener(&listener), 0);
    EXPECT_NE(image->UpdateSurfaceImage(), 0) << "no frame yet";

    // The producer draws on a thread of its own: left half one colour,
    // right half another.
    std::thread drawer([&] {
        ASSERT_TRUE(producer->BeginFrame(4, 4));
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(2, 0, 2, 4);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        ASSERT_TRUE(producer->EndFrame());
        EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT) << "the drawing thread's context is restored";
    });
    drawer.join();
    EXPECT_EQ(listener.frames.load(), 1);
    EXPECT_EQ(eglGetCurrentContext(), gl.context);
    ASSERT_EQ(image->UpdateSurfaceImage(), 0);
    EXPECT_GT(image->GetTimestamp(), 0);
    std::vector<uint8_t> pixels = SampleExternal(external);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    auto near = [](int value, int expected) { return std::abs(value - expected) <= 2; };
    // Row 1, column 0 and column 3.
    const uint8_t* left = &pixels[(1 * 4 + 0) * 4];
    const uint8_t* right = &pixels[(1 * 4 + 3) * 4];
    EXPECT_TRUE(near(left[0], 51) && near(left[1], 102) && near(left[2], 153) && left[3] == 255)
        << int(left[0]) << "," << int(left[1]) << "," << int(left[2]) << "," << int(left[3]);
    EXPECT_TRUE(right[0] == 255 && right[1] == 0 && right[2] == 0 && right[3] == 255)
        << int(right[0]) << "," << int(right[1]) << "," << int(right[2]);
    EXPECT_NE(image->UpdateSurfaceImage(), 0) << "each frame latches once";

    float matrix[16];
    ASSERT_EQ(image->GetTransformMatrix(matrix), 0);
    EXPECT_EQ(matrix[0], 1.0f);
    EXPECT_EQ(matrix[5], 1.0f);
    EXPECT_EQ(matrix[1], 0.0f);
    uint64_t first = 0;
    uint64_t second = 0;
    ASSERT_EQ(image->GetSurfaceId(&first), 0);
    auto other = MivoAdapterHelper::GetInstance()->CreateNativeImageAdapter();
    ASSERT_EQ(other->GetSurfaceId(&second), 0);
    EXPECT_NE(first, second);
    EXPECT_NE(image->SetOnFrameAvailListener(nullptr), 0);
    image->UnsetOnFrameAvailListener();
    ASSERT_TRUE(producer->BeginFrame(4, 4));
    ASSERT_TRUE(producer->EndFrame());
    EXPECT_EQ(listener.frames.load(), 1);
    image->ReleaseImage();
    EXPECT_EQ(image->AquireNativeWindowFromNativeImage(), nullptr);
    glDeleteTextures(1, &external);
}

TEST(NativeImageTest, NullFromTheTestFace)
{
    Testing::AdapterTestFace::SetOwnedNull();
    EXPECT_EQ(MivoAdapterHelper::GetInstance()->CreateNativeImageAdapter(), nullptr);
    Testing::AdapterTestFace::Reset();
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO
