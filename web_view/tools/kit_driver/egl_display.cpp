/*
 * Sets up the static GL bindings first, then opens the platform display and hands out its handle
 * and config; a failure leaves both outputs untouched.
 */
#include "tools/kit_driver/egl_display.h"

#include "port/ui/gl/init/gl_initializer_mivo.h"

namespace kit_driver {

bool InitializeEglDisplay(EGLDisplay* display, EGLConfig* config)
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

}  // namespace kit_driver
