// The window stand-in against a real X server: geometry, properties,
// refused sizes and a missing display.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "window.h"
// Xlib after gtest and our header: its macros clash with their names.
#include <X11/Xlib.h>

using MIVO::sptr;
using MIVO::Tolvan::Rect;
using MIVO::Tolvan::WindowMode;
using MIVO::Tolvan::WindowOption;
using MIVO::Tolvan::WindowType;
using MIVO::Tolvan::WMError;

namespace {

sptr<MIVO::Tolvan::Window> Make(uint32_t w, uint32_t h, WMError& err)
{
    sptr<WindowOption> option = new WindowOption();
    option->SetWindowRect({0, 0, w, h});
    option->SetWindowType(static_cast<WindowType>(2100));
    option->SetWindowMode(static_cast<WindowMode>(102));
    return MIVO::Tolvan::Window::Create("native_window", option, nullptr, err);
}

TEST(WindowStandIn, CreatesNamedWindowAndRecordsOptions)
{
    WMError err = WMError::WM_ERROR_X;
    sptr<MIVO::Tolvan::Window> window = Make(640, 480, err);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(WMError::WM_OK, err);
    EXPECT_EQ(2100u, static_cast<uint32_t>(window->GetType()));
    EXPECT_EQ(102u, static_cast<uint32_t>(window->GetMode()));
    ASSERT_NE(nullptr, window->GetSurfaceNode());
    sptr<MIVO::Tolvan::Surface> surface = window->GetSurfaceNode()->GetSurface();
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(window->GetXWindow(), surface->GetXWindow());

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(display, window->GetXWindow(), &attrs));
    EXPECT_EQ(640, attrs.width);
    EXPECT_EQ(480, attrs.height);
    EXPECT_EQ(IsUnmapped, attrs.map_state);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(display, window->GetXWindow(), &name));
    EXPECT_STREQ("native_window", name);
    XFree(name);

    EXPECT_EQ(WMError::WM_OK, window->Show(0, false));
    XSync(display, False);
    ASSERT_TRUE(XGetWindowAttributes(display, window->GetXWindow(), &attrs));
    EXPECT_NE(IsUnmapped, attrs.map_state);

    ASSERT_TRUE(MIVO::Tolvan::ResizeXWindow(window->GetXWindow(), 300, 200));
    uint32_t w = 0;
    uint32_t h = 0;
    ASSERT_TRUE(MIVO::Tolvan::GetXWindowSize(window->GetXWindow(), w, h));
    EXPECT_EQ(300u, w);
    EXPECT_EQ(200u, h);
    XCloseDisplay(display);
}

TEST(WindowStandIn, ScreenSizeAndRefusedSizes)
{
    WMError err = WMError::WM_OK;
    sptr<MIVO::Tolvan::Window> full = Make(MIVO::Tolvan::WINDOW_SIZE_SCREEN, MIVO::Tolvan::WINDOW_SIZE_SCREEN, err);
    ASSERT_NE(nullptr, full);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    EXPECT_EQ(static_cast<uint32_t>(DisplayWidth(display, DefaultScreen(display))), full->GetRect().width_);
    EXPECT_EQ(static_cast<uint32_t>(DisplayHeight(display, DefaultScreen(display))), full->GetRect().height_);
    XCloseDisplay(display);

    struct {
        uint32_t w, h;
        WMError error;
    } cases[] = {
        {0, 600, WMError::WM_ERROR_INVALID_PARAM},
        {5, 0, WMError::WM_ERROR_INVALID_PARAM},
        {70000, 600, WMError::WM_ERROR_INVALID_PARAM},
        {600, 65536, WMError::WM_ERROR_INVALID_PARAM},
    };
    for (auto& c : cases) {
        testing::internal::CaptureStderr();
        sptr<MIVO::Tolvan::Window> window = Make(c.w, c.h, err);
        std::string text = testing::internal::GetCapturedStderr();
        EXPECT_EQ(nullptr, window) << c.w << "x" << c.h;
        EXPECT_EQ(c.error, err) << c.w << "x" << c.h;
        EXPECT_EQ(0u, text.find("Window::Create: ")) << text;
    }
    // The connection survives the refused requests.
    EXPECT_NE(nullptr, Make(10, 10, err));

    sptr<WindowOption> none;
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, MIVO::Tolvan::Window::Create("x", none, nullptr, err));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(WMError::WM_ERROR_INVALID_PARAM, err);
}

TEST(WindowStandIn, NoDisplayGivesNullNotExit)
{
    // A fresh process without DISPLAY: the connection is opened once per
    // process, and this one already has it.
    if (getenv("WINDOW_TEST_CHILD") != nullptr) {
        WMError err = WMError::WM_OK;
        sptr<MIVO::Tolvan::Window> window = Make(100, 100, err);
        _exit(window == nullptr && err == WMError::WM_ERROR_NO_DISPLAY ? 42 : 1);
    }
    pid_t pid = fork();
    if (pid == 0) {
        unsetenv("DISPLAY");
        setenv("WINDOW_TEST_CHILD", "1", 1);
        execl("/proc/self/exe", "window_manager_test", "--gtest_filter=WindowStandIn.NoDisplayGivesNullNotExit",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(42, WEXITSTATUS(status));
}

}  // namespace
