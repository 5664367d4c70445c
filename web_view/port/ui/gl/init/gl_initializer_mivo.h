// The platform's GL start-up: the GLES and EGL libraries by name, the EGL
// display on the platform's default native display, and the view-surface
// factory.
#ifndef MIVO_PEXA_PORT_GL_INITIALIZER_MIVO_H
#define MIVO_PEXA_PORT_GL_INITIALIZER_MIVO_H

#include "ui/gl/gl_surface_egl.h"

namespace gl {
namespace init {

bool InitializeStaticGLBindings(GLImplementationParts implementation);
GLDisplayEGL* InitializeGLOneOffPlatform(GpuPreference gpu_preference);

}  // namespace init
}  // namespace gl

#endif  // MIVO_PEXA_PORT_GL_INITIALIZER_MIVO_H
