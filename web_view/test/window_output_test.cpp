// A web view in normal mode draws its page into the host's X window
// (Xvfb, Mesa's EGL), besides handing the frames to the host's callback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "include/cef_app.h"
#include "include/cef_scheme.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "support/run_loop.h"
#include "support/test_pages.h"
#include "support/test_root.h"
#include "window.h"

// Last: Xlib's macros would rename names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

namespace {

using web_view_test::RunUntil;

// The window's centre pixel as the X server holds it (r, g, b).
std::vector<int> CentrePixel(unsigned long xwindow, int width, int height)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    XImage* image = XGetImage(display, xwindow, width / 2, height / 2, 1, 1, AllPlanes, ZPixmap);
    std::vector<int> rgb;
    if (image) {
        unsigned long pixel = XGetPixel(image, 0, 0);
        rgb = {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff), static_cast<int>(pixel & 0xff)};
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return rgb;
}

TEST(WindowOutputTest, TheXWindowShowsThePage)
{
    web_view_test::Root();
    InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
    CefRefPtr<engine_kit_test::TestPageFactory> pages = new engine_kit_test::TestPageFactory();
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "page.test.invalid", pages));
    pages->Add("https://page.test.invalid/red", engine_kit_test::TestPage{"text/html", "<body style='margin:0;height:100vh;background:#f00'></body>"});

    MIVO::sptr<MIVO::Tolvan::WindowOption> option = new MIVO::Tolvan::WindowOption();
    option->SetWindowRect({0, 0, 240, 160});
    MIVO::Tolvan::WMError error = MIVO::Tolvan::WMError::WM_OK;
    MIVO::sptr<MIVO::Tolvan::Window> window = MIVO::Tolvan::Window::Create("web_view_window_test", option, nullptr, error);
    ASSERT_NE(window, nullptr);
    window->Show();
    MIVO::sptr<MIVO::Tolvan::Surface> surface = window->GetSurfaceNode()->GetSurface();

    MIVO::Pexa::PexaCreateInfo info;
    info.width = 240;
    info.height = 160;
    info.producer_surface = &surface;
    int frames = 0;
    info.output_frame_callback = [&](const char*, uint32_t, uint32_t) {
        ++frames;
        return true;
    };
    std::shared_ptr<MIVO::Pexa::PexaImpl> pexa;
    CreatePexa(info, pexa);
    ASSERT_NE(pexa, nullptr);
    ASSERT_EQ(pexa->Load("https://page.test.invalid/red"), 0);
    ASSERT_TRUE(RunUntil([&] {
        std::vector<int> rgb = CentrePixel(window->GetXWindow(), 240, 160);
        return rgb.size() == 3 && rgb[0] > 200 && rgb[1] < 60 && rgb[2] < 60;
    })) << "frames to the callback: " << frames;
    EXPECT_GT(frames, 0);
    pexa->OnDestroy();
    pexa.reset();
    CefShutdown();
}

}  // namespace
