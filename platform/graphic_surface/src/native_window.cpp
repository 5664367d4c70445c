/*
 * Carries an X window id inside an opaque pointer and resizes that window on request. One function
 * makes the pointer from a surface and the other turns it back into the id, so the pointer must
 * never be dereferenced or freed.
 */
#include "native_window.h"

#include <cstdarg>
#include <cstdio>

#include "window.h"

namespace {
constexpr int32_t NATIVE_OK = 0;
constexpr int32_t NATIVE_INVALID_ARGUMENT = -1;
constexpr int32_t NATIVE_UNSUPPORTED = -2;
constexpr int32_t NATIVE_FAILED = -3;
}  // namespace

NativeWindow* CreateNativeWindowFromSurface(void* pSurface)
{
    if (pSurface == nullptr) {
        return nullptr;
    }
    // The cast is unchecked: pSurface must be the address of the sptr itself, not the raw Surface
    // pointer.
    auto& surface = *static_cast<MIVO::sptr<MIVO::Tolvan::Surface>*>(pSurface);
    if (surface == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<NativeWindow*>(static_cast<uintptr_t>(surface->GetXWindow()));
}

int32_t NativeWindowHandleOpt(NativeWindow* window, int code, ...)
{
    if (window == nullptr) {
        return NATIVE_INVALID_ARGUMENT;
    }
    if (code != SET_BUFFER_GEOMETRY) {
        fprintf(stderr, "NativeWindowHandleOpt: unsupported operation %d\n", code);
        return NATIVE_UNSUPPORTED;
    }
    va_list ap;
    va_start(ap, code);
    // The arguments must be read in the order they were passed, width first, and with the type the
    // caller used.
    uint32_t width = static_cast<uint32_t>(va_arg(ap, int32_t));
    uint32_t height = static_cast<uint32_t>(va_arg(ap, int32_t));
    va_end(ap);
    unsigned long xwindow = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window));
    return MIVO::Tolvan::ResizeXWindow(xwindow, width, height) ? NATIVE_OK : NATIVE_FAILED;
}
