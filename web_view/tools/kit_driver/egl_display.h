// The platform's EGL display for the driver (the GL layer's own header
// carries a size type of its own, so it stays out of the driver's files).
#ifndef MIVO_WEB_VIEW_TOOLS_KIT_DRIVER_EGL_DISPLAY_H
#define MIVO_WEB_VIEW_TOOLS_KIT_DRIVER_EGL_DISPLAY_H

#include <EGL/egl.h>

namespace kit_driver {

// The GLES and EGL libraries by name and the platform's display with its
// RGBA8 config; false when either is missing.
bool InitializeEglDisplay(EGLDisplay* display, EGLConfig* config);

}  // namespace kit_driver

#endif
