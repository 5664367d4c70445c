// Native windows made from the window stand-in's surfaces.
#include <gtest/gtest.h>

#include "native_window.h"
#include "window.h"

namespace {

TEST(NativeWindow, FromSurfaceAndGeometry)
{
    EXPECT_EQ(nullptr, CreateNativeWindowFromSurface(nullptr));
    // The address is valid but the sptr in it is null, so this reaches the second null check, not
    // the first.
    MIVO::sptr<MIVO::Tolvan::Surface> empty;
    EXPECT_EQ(nullptr, CreateNativeWindowFromSurface(&empty));

    MIVO::sptr<MIVO::Tolvan::WindowOption> option = new MIVO::Tolvan::WindowOption();
    option->SetWindowRect({0, 0, 200, 100});
    MIVO::Tolvan::WMError err;
    MIVO::sptr<MIVO::Tolvan::Window> window = MIVO::Tolvan::Window::Create("w", option, nullptr, err);
    ASSERT_NE(nullptr, window);
    MIVO::sptr<MIVO::Tolvan::Surface> surface = window->GetSurfaceNode()->GetSurface();
    NativeWindow* native = CreateNativeWindowFromSurface(&surface);
    ASSERT_NE(nullptr, native);
    // The handle is the id itself, so the two compare equal as integers.
    EXPECT_EQ(window->GetXWindow(), reinterpret_cast<uintptr_t>(native));

    uint32_t w = 0;
    uint32_t h = 0;
    // The window was created at this size, so the call must succeed and leave the width at 200.
    EXPECT_EQ(0, NativeWindowHandleOpt(native, SET_BUFFER_GEOMETRY, 200, 100));
    ASSERT_TRUE(MIVO::Tolvan::GetXWindowSize(window->GetXWindow(), w, h));
    EXPECT_EQ(200u, w);
    EXPECT_EQ(0, NativeWindowHandleOpt(native, SET_BUFFER_GEOMETRY, 320, 240));
    ASSERT_TRUE(MIVO::Tolvan::GetXWindowSize(window->GetXWindow(), w, h));
    EXPECT_EQ(320u, w);
    EXPECT_EQ(240u, h);

    // Capture has to start before the call that writes the message; reading the text back ends it.
    testing::internal::CaptureStderr();
    // EXPECT_GT(0, x) holds for any x below 0, so these checks ask for a negative code without
    // fixing which one.
    EXPECT_GT(0, NativeWindowHandleOpt(native, 7, 1, 1));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("unsupported operation 7"));
    // A width of 0 passes the handle and operation checks, so this failure has to come from the
    // resize.
    EXPECT_GT(0, NativeWindowHandleOpt(native, SET_BUFFER_GEOMETRY, 0, 10));
    EXPECT_GT(0, NativeWindowHandleOpt(nullptr, SET_BUFFER_GEOMETRY, 10, 10));
}

}  // namespace
