// The platform's GL start-up for tests whose own headers carry the
// geometry types (the GL layer's header has a size of its own).
#ifndef MIVO_WEB_VIEW_TEST_GL_DISPLAY_H
#define MIVO_WEB_VIEW_TEST_GL_DISPLAY_H

#include <EGL/egl.h>

namespace web_view_test {

// The GLES and EGL libraries by name and the platform's EGL display with
// its RGBA8 config. False when either is missing.
bool InitializeGlDisplay(EGLDisplay* display, EGLConfig* config);

}  // namespace web_view_test

#endif
