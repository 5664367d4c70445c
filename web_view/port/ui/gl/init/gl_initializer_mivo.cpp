/*
 * Loads the GLES and EGL libraries, hands them to the GL layer and brings up the EGL display. The
 * static bindings come first, because they record the implementation that the display step reads
 * to decide whether there is a display to initialize.
 */
#include "port/ui/gl/init/gl_initializer_mivo.h"

#include "base/logging.h"
#include "base/trace_event/trace_event.h"
#include "port/ui/gl/gl_surface_egl_mivo.h"

namespace gl {
namespace init {

bool InitializeStaticGLBindings(GLImplementationParts implementation)
{
    TRACE_EVENT0("gpu", "gl::init::InitializeStaticGLBindingsmivo");
    switch (implementation.gl) {
        // Mock and stub GL need no library from the system, and this path leaves the view-surface
        // factory as it was.
        case kGLImplementationMockGL:
        case kGLImplementationStubGL:
            SetGLImplementationParts(implementation);
            return InitializeStaticGLBindingsGL();
        case kGLImplementationEGLGLES2:
        case kGLImplementationEGLANGLE: {
            NativeLibrary gles = LoadNativeLibrary("libGLESv3.so");
            if (!gles) return false;
            NativeLibrary egl = LoadNativeLibrary("libEGL.so");
            if (!egl) {
                UnloadNativeLibrary(gles);
                return false;
            }
            auto get_proc_address = reinterpret_cast<GLGetProcAddressProc>(
                GetFunctionPointerFromNativeLibrary(egl, "eglGetProcAddress"));
            if (!get_proc_address) {
                LOG(ERROR) << "eglGetProcAddress not found.";
                UnloadNativeLibrary(egl);
                UnloadNativeLibrary(gles);
                return false;
            }
            // No global GL state is touched before this point, so the early returns above only
            // have to unload what they loaded. The lookup function and both libraries must be in
            // place before the bindings below resolve their entry points.
            SetGLGetProcAddressProc(get_proc_address);
            AddGLNativeLibrary(egl);
            AddGLNativeLibrary(gles);
            SetGLImplementationParts(implementation);
            SetViewSurfaceFactory(&CreateNativeViewGLSurfaceEGLMivo);
            return InitializeStaticGLBindingsGL() && InitializeStaticGLBindingsEGL();
        }
        default:
            return false;
    }
}

GLDisplayEGL* InitializeGLOneOffPlatform(GpuPreference gpu_preference)
{
    TRACE_EVENT0("gpu", "gl::init::InitializeGLOneOffPlatformmivo");
    GLDisplayEGL* display = GLDisplayEGL::GetDisplayEGL(gpu_preference);
    // Without EGL the display is returned uninitialized; null is returned when initialization was
    // tried and failed.
    if (GetGLImplementationParts().IsEGL() && !display->Initialize(EGL_DEFAULT_DISPLAY)) {
        LOG(ERROR) << "GLDisplayEGL::Initialize failed.";
        return nullptr;
    }
    return display;
}

}  // namespace init
}  // namespace gl
