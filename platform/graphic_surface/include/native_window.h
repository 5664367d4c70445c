// Native-window functions of the graphics stand-in. The handle is what
// Mesa's EGL X11 platform takes as a window: the X window id.
#ifndef MIVO_NATIVE_WINDOW_H_
#define MIVO_NATIVE_WINDOW_H_

#include <cstdint>

struct NativeWindow;
typedef NativeWindow OHNativeWindow;

enum NativeWindowOperation {
    SET_BUFFER_GEOMETRY = 0,
};

// pSurface points at a MIVO::sptr<MIVO::Tolvan::Surface>; null when it or
// the surface is null.
NativeWindow* CreateNativeWindowFromSurface(void* pSurface);

// SET_BUFFER_GEOMETRY (width, height as int32): resizes the window when
// its size differs. Returns 0 on success, a negative code otherwise.
int32_t NativeWindowHandleOpt(NativeWindow* window, int code, ...);

#endif  // MIVO_NATIVE_WINDOW_H_
