// Same-layer display on a real X window (Xvfb) through Mesa's EGL: the
// output stage's presenter blends each native embed's image (an external
// texture the host drew into) over the page at the embed's device box.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mivo_adapter_helper.h"
#include "native_image_adapter.h"
#include "pexa_native_window_tracker.h"
#include "port/ui/gl/frame_presenter_mivo.h"
#include "port/ui/gl/init/gl_initializer_mivo.h"
#include "port/ui/gl/native_image_texture_mivo.h"
#include "support/test_root.h"
#include "support/x_window_pixel.h"
#include "window.h"

namespace {

using web_view_test::CentrePixel;
using web_view_test::Rgb;

// The GL display is brought up once for the suite and kept in a static; the window, surface and
// presenter belong to the individual test.
class NativeEmbedDisplayTest : public ::testing::Test {
protected:
    // A failure here does not stop the suite: it leaves display_ null, and SetUp turns that into a
    // fatal failure before the test body runs.
    static void SetUpTestSuite()
    {
        web_view_test::Root();
        bool bound = gl::init::InitializeStaticGLBindings({gl::kGLImplementationEGLGLES2, gl::ANGLEImplementation::kNone});
        display_ = bound ? gl::init::InitializeGLOneOffPlatform(gl::GpuPreference::kDefault) : nullptr;
    }
    void SetUp() override { ASSERT_NE(display_, nullptr); }
    // An X window of the window-manager stand-in and its native window.
    struct HostWindow {
        MIVO::sptr<MIVO::Tolvan::Window> window;
        MIVO::sptr<MIVO::Tolvan::Surface> surface;
        void* native = nullptr;
    };
    // Returns early with native still null when the window can't be created, so callers check
    // native before using the rest.
    HostWindow MakeWindow(uint32_t width, uint32_t height)
    {
        HostWindow host;
        MIVO::sptr<MIVO::Tolvan::WindowOption> option = new MIVO::Tolvan::WindowOption();
        option->SetWindowRect({0, 0, width, height});
        MIVO::Tolvan::WMError error = MIVO::Tolvan::WMError::WM_OK;
        host.window = MIVO::Tolvan::Window::Create("native_embed_display_test", option, nullptr, error);
        if (!host.window) return host;
        host.window->Show();
        host.surface = host.window->GetSurfaceNode()->GetSurface();
        host.native = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetWindowAdapterInstance()->CreateNativeWindowFromSurface(
            &host.surface);
        return host;
    }
    static gl::GLDisplayEGL* display_;
};
gl::GLDisplayEGL* NativeEmbedDisplayTest::display_ = nullptr;

TEST_F(NativeEmbedDisplayTest, EmbedFramesAreBlendedOverThePageAtTheirDeviceBoxes)
{
    HostWindow host = MakeWindow(200, 100);
    ASSERT_NE(host.native, nullptr);
    // The GL surface is created from an integer widget id rather than a pointer, so the native
    // window is first registered with the tracker, which hands out that id.
    uint32_t widget = PexaNativeWindowTracker::Instance().AddNativeWindow(host.native);
    std::shared_ptr<gl::GLSurface> surface = gl::init::CreateViewGLSurface(display_, static_cast<int32_t>(widget));
    ASSERT_NE(surface, nullptr);
    gl::FramePresenterMivo presenter(display_, surface);
    ASSERT_TRUE(presenter.Initialize());

    // The host draws red into the embed's native image.
    GLuint texture = 0;
    gl::g_gl.glGenTextures(1, &texture);
    std::shared_ptr<gl::NativeImageForTexture> image = gl::CreateNativeImageForTexture(texture);
    ASSERT_NE(image, nullptr);
    auto* producer = static_cast<MIVO::Pexa::NativeImageProducer*>(image->adapter()->AquireNativeWindowFromNativeImage());
    ASSERT_NE(producer, nullptr);
    // The frame has the same 60x40 size as the boxes used below, so the embed is shown unscaled.
    ASSERT_TRUE(producer->BeginFrame(60, 40));
    gl::g_gl.glClearColor(1, 0, 0, 1);
    gl::g_gl.glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(producer->EndFrame());
    // The host's drawing ends with EndFrame; the presenter's context is then made current before
    // the new frame is taken into the texture, and the transform is read after that update.
    ASSERT_TRUE(presenter.MakeCurrent());
    image->adapter()->UpdateSurfaceImage();
    gl::EmbedLayerQuad embed;
    embed.texture_id = texture;
    image->adapter()->GetTransformMatrix(embed.transform);

    // A blue page; the embed at two boxes, one past the surface's edge; a
    // quad without a texture or with an empty box draws nothing.
    std::vector<uint8_t> page(200 * 100 * 4);
    // Bytes 0 and 3 of a pixel are set and the window is expected to show blue, so the page is in
    // B, G, R, A order and opaque.
    for (size_t i = 0; i < page.size(); i += 4) {
        page[i] = 255;
        page[i + 3] = 255;
    }
    std::vector<gl::EmbedLayerQuad> embeds(4, embed);
    embeds[0].device_box = {50, 20, 60, 40};
    // This box would reach to 240,120 on a 200x100 surface, which leaves 20x20 pixels visible; the
    // probe at 190,90 lies in that part.
    embeds[1].device_box = {180, 80, 60, 40};
    // The probe at 20,20 falls inside this quad's box and must stay blue, since texture id 0 means
    // nothing to draw. The probe at 5,80 does the same beside the zero-width box below.
    embeds[2].texture_id = 0;
    embeds[2].device_box = {0, 0, 40, 40};
    embeds[3].device_box = {0, 60, 0, 40};
    ASSERT_TRUE(presenter.Present(page.data(), 200, 100, embeds));
    // The first box covers x 50 to 110 and y 20 to 60. Probes at 52,22 and 108,58 sit just inside
    // opposite corners; 48,40 and 80,62 lie two pixels outside the left and bottom edges, so a
    // shifted or flipped quad shows up.
    struct Probe {
        int x, y;
        bool red;
    } probes[] = {{80, 40, true}, {52, 22, true}, {108, 58, true}, {190, 90, true},
                  {48, 40, false}, {80, 62, false}, {20, 20, false}, {5, 80, false}, {170, 90, false}};
    for (const Probe& probe : probes) {
        // The helper reads the middle of the area it is given, so doubling the coordinates puts
        // that middle on the probe: 80,40 is passed as 160,80.
        Rgb rgb = CentrePixel(host.window->GetXWindow(), probe.x * 2, probe.y * 2);
        EXPECT_EQ(rgb.r > 200 && rgb.b < 50, probe.red) << probe.x << "," << probe.y;
        EXPECT_EQ(rgb.b > 200 && rgb.r < 50, !probe.red) << probe.x << "," << probe.y;
    }
    // Without embeds the page alone.
    ASSERT_TRUE(presenter.Present(page.data(), 200, 100));
    // This is the pixel at 80,40, which was red a moment ago, so an embed left over from the
    // previous Present would show here.
    Rgb plain = CentrePixel(host.window->GetXWindow(), 160, 80);
    EXPECT_GT(plain.b, 200);

    // What the host leaves transparent shows the page; half-covered red
    // (premultiplied) mixes with it.
    struct Blend {
        // Expected values follow source + page * (1 - alpha). For red 0.5 at alpha 0.5 that gives
        // r = 0.5 * 255, about 128, and b = 255 * 0.5, about 128. Multiplying red by alpha a
        // second time would give about 64.
        float red, alpha;
        int r, b;
    } blends[] = {{0, 0, 0, 255}, {0.5f, 0.5f, 128, 128}};
    for (const Blend& blend : blends) {
        ASSERT_TRUE(producer->BeginFrame(60, 40));
        gl::g_gl.glClearColor(blend.red, 0, 0, blend.alpha);
        gl::g_gl.glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(producer->EndFrame());
        ASSERT_TRUE(presenter.MakeCurrent());
        image->adapter()->UpdateSurfaceImage();
        // The quad from the first frame is reused with its texture id and transform; the new
        // content reaches it through the texture, and the frame size is unchanged.
        ASSERT_TRUE(presenter.Present(page.data(), 200, 100, {embeds[0]}));
        Rgb rgb = CentrePixel(host.window->GetXWindow(), 160, 80);
        EXPECT_NEAR(rgb.r, blend.r, 3) << blend.alpha;
        EXPECT_NEAR(rgb.b, blend.b, 3) << blend.alpha;
    }
    // The image was created over this texture name, so it is let go before the name is deleted.
    image.reset();
    gl::g_gl.glDeleteTextures(1, &texture);
}

}  // namespace
