/*
 * Loads the EGL and GLES bindings first, then brings up the default display and hands out its
 * handles; on failure both output parameters stay untouched.
 */
#include "gl_display.h"

#include "port/ui/gl/init/gl_initializer_mivo.h"

namespace web_view_test {

bool InitializeGlDisplay(EGLDisplay* display, EGLConfig* config)
{
    if (!gl::init::InitializeStaticGLBindings({gl::kGLImplementationEGLGLES2, gl::ANGLEImplementation::kNone})) {
        return false;
    }
    gl::GLDisplayEGL* egl = gl::init::InitializeGLOneOffPlatform(gl::GpuPreference::kDefault);
    if (!egl) return false;
    *display = egl->GetDisplay();
    *config = egl->config();
    return true;
}

}  // namespace web_view_test
