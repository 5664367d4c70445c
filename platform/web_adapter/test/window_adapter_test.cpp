// The window adapter over the graphics stand-in's X windows (Xvfb).
#include <gtest/gtest.h>

#include "mivo_adapter_helper.h"
#include "web_adapter_testing.h"
#include "window.h"

namespace MIVO {
namespace Pexa {
namespace {

TEST(WindowAdapterTest, BufferGeometryResizesTheNativeWindow)
{
    Testing::AdapterTestFace::Reset();
    sptr<Tolvan::WindowOption> option = new Tolvan::WindowOption();
    // The starting size differs from the 200 by 100 set later in both directions, so the size
    // check cannot pass without a resize.
    option->SetWindowRect({0, 0, 320, 240});
    Tolvan::WMError error = Tolvan::WMError::WM_OK;
    sptr<Tolvan::Window> window = Tolvan::Window::Create("web_adapter_test", option, nullptr, error);
    ASSERT_NE(window, nullptr) << static_cast<int>(error);
    sptr<Tolvan::Surface> surface = window->GetSurfaceNode()->GetSurface();
    WindowAdapter* adapter = MivoAdapterHelper::GetInstance()->GetWindowAdapterInstance();
    ASSERT_NE(adapter, nullptr);
    // The call takes the address of the smart pointer and not the surface itself, which is why
    // there are two empty cases further down.
    NWindow native = adapter->CreateNativeWindowFromSurface(&surface);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(adapter->NativeWindowHandleOpt(native, WindowAdapter::SET_BUFFER_GEOMETRY, 200, 100), GSERROR_OK);
    uint32_t width = 0;
    uint32_t height = 0;
    // The size is asked of the X window and not of the adapter, which shows that the new geometry
    // has reached the window.
    ASSERT_TRUE(Tolvan::GetXWindowSize(window->GetXWindow(), width, height));
    EXPECT_EQ(width, 200u);
    EXPECT_EQ(height, 100u);
    // An unknown operation code is refused with an error, as is a null window in the next call.
    EXPECT_NE(adapter->NativeWindowHandleOpt(native, 99, 1, 1), GSERROR_OK);
    EXPECT_NE(adapter->NativeWindowHandleOpt(nullptr, WindowAdapter::SET_BUFFER_GEOMETRY, 1, 1), GSERROR_OK);
    // An address of an empty pointer and a null address must both give null.
    sptr<Tolvan::Surface> none;
    EXPECT_EQ(adapter->CreateNativeWindowFromSurface(&none), nullptr);
    EXPECT_EQ(adapter->CreateNativeWindowFromSurface(nullptr), nullptr);
    Testing::AdapterTestFace::InjectFailure("window.geometry");
    // The arguments are valid, so the error comes from the injected failure.
    EXPECT_EQ(adapter->NativeWindowHandleOpt(native, WindowAdapter::SET_BUFFER_GEOMETRY, 10, 10), GSERROR_INTERNAL);
    // Comes last, since the calls above still use native.
    adapter->DestroyNativeWindow(native);
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO
