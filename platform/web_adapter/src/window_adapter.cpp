/*
 * Creates native windows from surfaces and sets their buffer size, passing both on to the global
 * native window functions. Hooks can force either operation to fail, and the adapter turns results
 * into its own GSERROR codes.
 */
#include <cstdarg>

#include "factories.h"
#include "hooks.h"
#include "native_window.h"

namespace MIVO {
namespace Pexa {
namespace {

// Native windows are the graphics stand-in's (X windows under Xvfb).
class WindowAdapterImpl : public WindowAdapter {
public:
    NWindow CreateNativeWindowFromSurface(void* pSurface) override
    {
        if (Hooks::ShouldFail("window.create")) {
            return nullptr;
        }
        // The leading :: picks the global function; without it the method would call itself.
        return ::CreateNativeWindowFromSurface(pSurface);
    }

    // The window belongs to its surface; nothing is freed here.
    void DestroyNativeWindow(NWindow window) override { (void)window; }

    int32_t NativeWindowHandleOpt(NWindow window, int code, ...) override
    {
        if (window == nullptr) {
            return GSERROR_INVALID_ARGUMENTS;
        }
        // Checked before the variable arguments are read, because their number and types are known
        // only for this code.
        if (code != SET_BUFFER_GEOMETRY) {
            return GSERROR_INVALID_ARGUMENTS;
        }
        va_list args;
        va_start(args, code);
        int32_t width = va_arg(args, int32_t);
        int32_t height = va_arg(args, int32_t);
        va_end(args);
        // Zero passes; only negative sizes are refused. The hook comes after these checks, so bad
        // arguments are reported as such even when a failure is forced.
        if (width < 0 || height < 0) {
            return GSERROR_INVALID_ARGUMENTS;
        }
        if (Hooks::ShouldFail("window.geometry")) {
            return GSERROR_INTERNAL;
        }
        int32_t result = ::NativeWindowHandleOpt(static_cast<NativeWindow*>(window), ::SET_BUFFER_GEOMETRY, width,
                                                 height);
        return result == 0 ? GSERROR_OK : GSERROR_INTERNAL;
    }
};

}  // namespace

WindowAdapter* WindowAdapterInstance()
{
    static WindowAdapterImpl* instance = new WindowAdapterImpl();
    return instance;
}

}  // namespace Pexa
}  // namespace MIVO
