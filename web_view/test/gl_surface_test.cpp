// The view surface on a real X window (Xvfb) through Mesa's EGL: the
// tracker, both surface modes, the resize through the window adapter and
// the emulator delay.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "kit/kit.h"
#include "mivo_adapter_helper.h"
#include "pexa_native_window_tracker.h"
#include "port/ui/gl/frame_presenter_mivo.h"
#include "port/ui/gl/gl_surface_egl_mivo.h"
#include "port/ui/gl/init/gl_initializer_mivo.h"
#include "port/ui/gl/native_image_texture_mivo.h"
#include "support/kit_log.h"
#include "support/test_root.h"
#include "support/x_window_pixel.h"
#include "web_adapter_testing.h"
#include "window.h"

namespace {

using MIVO::Pexa::Testing::AdapterTestFace;
using web_view_test::CentrePixel;
using web_view_test::Rgb;

// Sets up the EGL bindings and display once for the suite and shares them through statics, while
// the adapter test state and the command line start fresh for each test.
class GlSurfaceTest : public ::testing::Test {
protected:
    // Records the outcome in the statics instead of asserting, and SetUp then checks it, so each
    // test reports a failed start itself. The display is only asked for once the bindings are in
    // place.
    static void SetUpTestSuite()
    {
        web_view_test::Root();
        ok_ = gl::init::InitializeStaticGLBindings({gl::kGLImplementationEGLGLES2, gl::ANGLEImplementation::kNone});
        display_ = ok_ ? gl::init::InitializeGLOneOffPlatform(gl::GpuPreference::kDefault) : nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(ok_);
        ASSERT_NE(display_, nullptr);
        AdapterTestFace::Reset();
        // An empty command line means that no test sees the enhance switch unless it installs a
        // command line of its own.
        CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
        cef_kit::SetGlobalCommandLineForTesting(command_line);
    }
    void TearDown() override
    {
        cef_kit::SetGlobalCommandLineForTesting(nullptr);
        // The model is a parameter outside the fixture; left at the emulator value, it would slow
        // down surface creation in later tests and break their log checks.
        web_view_test::ClearParam("const.product.model");
        AdapterTestFace::Reset();
    }
    // An X window of the window-manager stand-in and its native window.
    struct HostWindow {
        MIVO::sptr<MIVO::Tolvan::Window> window;
        MIVO::sptr<MIVO::Tolvan::Surface> surface;
        // Stays null when the window could not be made, which is what callers assert on before
        // using the rest.
        void* native = nullptr;
    };
    // Creates and shows a window, then takes the surface from its node and has the window adapter
    // wrap that as a native window. The result is the pointer that the tests register with the
    // tracker.
    HostWindow MakeWindow(uint32_t width, uint32_t height)
    {
        HostWindow host;
        MIVO::sptr<MIVO::Tolvan::WindowOption> option = new MIVO::Tolvan::WindowOption();
        option->SetWindowRect({0, 0, width, height});
        MIVO::Tolvan::WMError error = MIVO::Tolvan::WMError::WM_OK;
        host.window = MIVO::Tolvan::Window::Create("web_port_gl_test", option, nullptr, error);
        if (!host.window) return host;
        host.window->Show();
        host.surface = host.window->GetSurfaceNode()->GetSurface();
        host.native = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetWindowAdapterInstance()->CreateNativeWindowFromSurface(
            &host.surface);
        return host;
    }
    // Static because the suite's setup runs before any fixture object exists.
    static bool ok_;
    static gl::GLDisplayEGL* display_;
};
bool GlSurfaceTest::ok_ = false;
gl::GLDisplayEGL* GlSurfaceTest::display_ = nullptr;

// The tracker is one object for the whole process and other tests add to it, so the ids are
// checked relative to the first one received here and not against fixed numbers.
TEST(NativeWindowTrackerTest, IdsCountFromOneAndAnswerFromAnyThread)
{
    PexaNativeWindowTracker& tracker = PexaNativeWindowTracker::Instance();
    EXPECT_EQ(&tracker, &PexaNativeWindowTracker::Instance());
    int a = 0, b = 0;
    uint32_t first = tracker.AddNativeWindow(&a);
    // A null window is accepted and still uses up an id. Looking it up gives null, the same answer
    // as for an id never handed out, so callers cannot tell the two apart.
    uint32_t second = tracker.AddNativeWindow(nullptr);
    uint32_t third = tracker.AddNativeWindow(&b);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, first + 2);
    EXPECT_EQ(tracker.GetNativeWindow(0), nullptr);
    EXPECT_EQ(tracker.GetNativeWindow(third + 100), nullptr);
    void* seen = nullptr;
    // The join comes before the result is read, so the other thread's write is complete and
    // visible.
    std::thread([&] { seen = tracker.GetNativeWindow(first); }).join();
    EXPECT_EQ(seen, &a);
    EXPECT_EQ(tracker.GetNativeWindow(second), nullptr);
    EXPECT_EQ(tracker.GetNativeWindow(third), &b);
}

// Follows the whole path: the native window goes into the tracker, its id is turned into a
// surface, the presenter draws a frame through that surface, and the pixels are read back from the
// X window.
TEST_F(GlSurfaceTest, NormalModeDrawsTheFrameIntoTheXWindow)
{
    // Made before the surface, because the messages checked below are written while the surface is
    // being created.
    web_view_test::KitLog log;
    HostWindow host = MakeWindow(64, 48);
    ASSERT_NE(host.native, nullptr);
    uint32_t widget = PexaNativeWindowTracker::Instance().AddNativeWindow(host.native);
    std::shared_ptr<gl::GLSurface> surface = gl::init::CreateViewGLSurface(display_, static_cast<int32_t>(widget));
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "CreateNativeViewGLSurfaceEGLMivo:: normal surface"));
    EXPECT_FALSE(log.Has(logging::LOGGING_INFO, "emulator CreateNativeViewGLSurfaceEGLMivo delay 20ms"));
    gl::FramePresenterMivo presenter(display_, surface);
    ASSERT_TRUE(presenter.Initialize());
    // A page frame: red over the left half, blue over the right.
    std::vector<uint8_t> frame(64 * 48 * 4);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Four bytes per pixel in the order blue, green, red, alpha, with rows packed without
            // padding. The last pixel, x 63 and y 47, starts at byte 12284 of 12288.
            uint8_t* p = &frame[(y * 64 + x) * 4];
            p[0] = x < 32 ? 0 : 255;  // b
            p[1] = 0;
            p[2] = x < 32 ? 255 : 0;  // r
            p[3] = 255;
        }
    }
    ASSERT_TRUE(presenter.Present(frame.data(), 64, 48));
    // The size passed in picks the sampled point: the centre for width 32 is x 16, in the red
    // half, and for width 96 it is x 48, in the blue half. The real width of 64 would sample right
    // at the colour edge.
    Rgb left = CentrePixel(host.window->GetXWindow(), 32, 48);
    Rgb right = CentrePixel(host.window->GetXWindow(), 96, 48);
    EXPECT_GT(left.r, 200);
    EXPECT_LT(left.b, 50);
    EXPECT_GT(right.b, 200);
    EXPECT_LT(right.r, 50);

    // A native image bound to a texture of this context; none without the
    // platform's adapter.
    GLuint texture = 0;
    // GL calls need a context current on this thread, so this part comes after the presenter has
    // been set up and has drawn.
    gl::g_gl.glGenTextures(1, &texture);
    std::shared_ptr<gl::NativeImageForTexture> image = gl::CreateNativeImageForTexture(texture);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->adapter()->AquireNativeWindowFromNativeImage(), nullptr);  // attached: a producer exists
    // The image is let go before its texture is deleted at the end of this block.
    image.reset();
    AdapterTestFace::SetNull("CreateNativeImageAdapter");
    EXPECT_EQ(gl::CreateNativeImageForTexture(texture), nullptr);
    // Turns the adapter back on, so the null answer is limited to the single call above.
    AdapterTestFace::SetNull("CreateNativeImageAdapter", false);
    gl::g_gl.glDeleteTextures(1, &texture);

    // A resize sets the window's buffer geometry, 0 x 0 included.
    EXPECT_TRUE(surface->Resize({100, 70}, 1.0f, 0, true));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(MIVO::Tolvan::GetXWindowSize(host.window->GetXWindow(), width, height));
    EXPECT_EQ(width, 100u);
    EXPECT_EQ(height, 70u);
    // With the geometry call made to fail, Resize must return false and log the adapter's code.
    // This also shows that 0 x 0 is really passed on: a shortcut for empty sizes would never meet
    // the injected failure.
    AdapterTestFace::InjectFailure("window.geometry");
    EXPECT_FALSE(surface->Resize({0, 0}, 1.0f, 0, true));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR,
                        "fail to set NativeWindowHandleOpt, ret=" + std::to_string(MIVO::Pexa::GSERROR_INTERNAL)));
}

// In this mode the tracker id leads to a record with the host's window, display, context and
// surface, not to a bare native window. The host's EGL objects are destroyed and a new surface is
// made on the same window.
TEST_F(GlSurfaceTest, EnhanceModeTakesOverTheHostsWindow)
{
    // Replaces the empty command line from SetUp; the switch has to be in place before any surface
    // is created.
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->AppendSwitch("mivo-enhance-surface");
    cef_kit::SetGlobalCommandLineForTesting(command_line);
    web_view_test::KitLog log;

    // Unknown widget: no surface.
    EXPECT_EQ(gl::CreateNativeViewGLSurfaceEGLMivo(display_, 999999), nullptr);

    HostWindow host = MakeWindow(40, 30);
    ASSERT_NE(host.native, nullptr);
    // The host drew into its window with a surface and context of its own.
    EGLDisplay egl = display_->GetDisplay();
    // EGL allows one window surface per native window at a time, so the new surface can only be
    // created once this one is destroyed.
    EGLSurface host_surface =
        gl::g_egl.eglCreateWindowSurface(egl, display_->config(), reinterpret_cast<EGLNativeWindowType>(host.native), nullptr);
    ASSERT_NE(host_surface, EGL_NO_SURFACE);
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext host_context = gl::g_egl.eglCreateContext(egl, display_->config(), EGL_NO_CONTEXT, attributes);
    ASSERT_NE(host_context, EGL_NO_CONTEXT);
    // The tracker is given just the address of this local record, so the record must outlive the
    // creation of the surface.
    gl::EnhanceSurfaceInfo info{host.native, egl, host_context, host_surface};
    uint32_t widget = PexaNativeWindowTracker::Instance().AddNativeWindow(&info);

    std::shared_ptr<gl::GLSurface> surface = gl::init::CreateViewGLSurface(display_, static_cast<int32_t>(widget));
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "CreateNativeViewGLSurfaceEGLMivo:: enhance surface"));
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "clear surface from PEXA"));
    // The host's objects are gone; the new surface is on the record's window.
    EGLint value = 0;
    // A query on a destroyed context fails, which is how its removal is observed.
    EXPECT_FALSE(gl::g_egl.eglQueryContext(egl, host_context, EGL_CONFIG_ID, &value));
    // The new surface may take the freed handle's place; another handle must
    // no longer answer.
    if (surface->GetHandle() != host_surface) EXPECT_FALSE(gl::g_egl.eglQuerySurface(egl, host_surface, EGL_WIDTH, &value));
    auto* mivo = static_cast<gl::NativeViewGLSurfaceEGLMivo*>(surface.get());
    EXPECT_EQ(reinterpret_cast<void*>(mivo->window()), host.native);
    gl::FramePresenterMivo presenter(display_, surface);
    ASSERT_TRUE(presenter.Initialize());
    std::vector<uint8_t> green(40 * 30 * 4);
    // Sets only green and alpha; blue and red keep the zeros the vector was filled with.
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = 255, green[i + 3] = 255;
    ASSERT_TRUE(presenter.Present(green.data(), 40, 30));
    Rgb centre = CentrePixel(host.window->GetXWindow(), 40, 30);
    EXPECT_GT(centre.g, 200);
    EXPECT_LT(centre.r, 50);
}

// The comparison is exact: different case, a trailing space or an extra character all mean no
// delay.
TEST_F(GlSurfaceTest, OnlyTheExactEmulatorModelDelays)
{
    struct Case {
        const char* model;
        bool delays;
    } cases[] = {{"emulator", true}, {"Emulator", false}, {"emulator ", false}, {"emulator2", false}, {"phone", false}};
    for (const Case& c : cases) {
        web_view_test::SetParam("const.product.model", c.model);
        // A new log for each row, so that the delay message of the first row cannot be found by
        // the rows after it.
        web_view_test::KitLog log;
        auto start = std::chrono::steady_clock::now();
        // Calls the platform function directly with id 0, because CreateViewGLSurface would answer
        // that id with the stub. The clock readings enclose this call alone, leaving Initialize
        // out of the measured time.
        std::shared_ptr<gl::GLSurface> surface = gl::CreateNativeViewGLSurfaceEGLMivo(display_, 0);
        auto took = std::chrono::steady_clock::now() - start;
        ASSERT_NE(surface, nullptr);  // a surface around a null window: its Initialize fails
        EXPECT_FALSE(surface->Initialize());
        EXPECT_EQ(log.Has(logging::LOGGING_INFO, "emulator CreateNativeViewGLSurfaceEGLMivo delay 20ms"), c.delays)
            << c.model;
        // Only a lower bound is checked, since a busy machine can make any row take longer; for
        // the other models the missing log message is the proof.
        if (c.delays) EXPECT_GE(took, std::chrono::milliseconds(20));
    }
}

// The stub is a real object that identifies itself through IsStub, so id 0 is not reported as a
// failure the way an unknown id is in enhance mode.
TEST_F(GlSurfaceTest, WidgetZeroGetsTheStubAndOtherImplementationsNone)
{
    std::shared_ptr<gl::GLSurface> stub = gl::init::CreateViewGLSurface(display_, 0);
    ASSERT_NE(stub, nullptr);
    EXPECT_TRUE(stub->IsStub());
}

// The child's exit code carries the verdict: ok turns false at the first check that fails, the
// remaining ones are skipped, and the child leaves with 1. Resetting the bindings there does not
// touch the parent, whose other tests still need EGL. Leaving through _exit skips the exit
// handlers and static destructors.
TEST(GlInitializerTest, MockImplementationNeedsNoLibraries)
{
    // Run in a child: the process's bindings are EGL's elsewhere.
    EXPECT_EXIT(
        {
            gl::ResetGLBindingsForTesting();
            bool ok = gl::init::InitializeStaticGLBindings({gl::kGLImplementationMockGL, gl::ANGLEImplementation::kNone});
            ok = ok && gl::GetGLImplementationParts().gl == gl::kGLImplementationMockGL;
            ok = ok && gl::init::CreateViewGLSurface(nullptr, 5) == nullptr;  // not EGL: none
            ok = ok && !gl::init::InitializeStaticGLBindings({static_cast<gl::GLImplementation>(77),
                                                               gl::ANGLEImplementation::kNone});
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
