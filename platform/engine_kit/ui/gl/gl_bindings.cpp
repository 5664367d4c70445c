/*
 * Fills the global tables of EGL and GLES function pointers that drawing code calls through.
 * Callers first choose the implementation, install a get-proc-address function and add library
 * handles; the two Initialize functions then look up each entry by name. All of this is
 * process-wide state without a lock, so set-up has to finish before other threads use the tables.
 */
#include "ui/gl/gl_bindings.h"

#include <dlfcn.h>

#include <mutex>
#include <vector>

#include "base/logging.h"

namespace gl {

EGLApi g_egl;
GLApi g_gl;

namespace {

GLGetProcAddressProc g_get_proc_address = nullptr;
std::vector<NativeLibrary> g_libraries;
GLImplementationParts g_parts;

// Asks the installed function first, then each library in the order added, and stops at the first
// address. slot is overwritten even on failure, so a missing entry ends up null and not stale.
template <typename Fn>
bool Resolve(Fn*& slot, const char* name)
{
    void* address = g_get_proc_address ? g_get_proc_address(name) : nullptr;
    for (size_t i = 0; !address && i < g_libraries.size(); ++i) address = dlsym(g_libraries[i], name);
    slot = reinterpret_cast<Fn*>(address);
    if (!address) LOG(ERROR) << "GL entry point " << name << " not found";
    return address != nullptr;
}

// Resolve stands before ok so that it runs even after a failure, and one pass logs every missing
// entry. The field name is also the lookup string, so it must be spelled exactly like the entry
// point.
#define RESOLVE(table, name) ok = Resolve(table.name, #name) && ok

}  // namespace

NativeLibrary LoadNativeLibrary(const std::string& name)
{
    // RTLD_NOW makes unresolved symbols fail here and not at a first call. RTLD_LOCAL keeps the
    // symbols out of the global scope, so lookups need this handle.
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Reading dlerror also clears it, so it is read once; it can be null, which must not be
        // streamed.
        const char* error = dlerror();
        LOG(ERROR) << "Failed to load " << name << ": " << (error ? error : "unknown error");
    }
    return library;
}

void UnloadNativeLibrary(NativeLibrary library)
{
    if (library) dlclose(library);
}

void* GetFunctionPointerFromNativeLibrary(NativeLibrary library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}

void SetGLGetProcAddressProc(GLGetProcAddressProc proc) { g_get_proc_address = proc; }

// Stores the handle without taking a reference, so the library must stay loaded while it is listed
// here.
void AddGLNativeLibrary(NativeLibrary library) { g_libraries.push_back(library); }

void SetGLImplementationParts(const GLImplementationParts& parts) { g_parts = parts; }

const GLImplementationParts& GetGLImplementationParts() { return g_parts; }

// Returns true without touching g_gl when the implementation is not an EGL one, including when
// none has been set. Set the parts, the lookup function and the libraries before this.
bool InitializeStaticGLBindingsGL()
{
    if (!g_parts.IsEGL()) return true;  // mock and stub draw nothing
    bool ok = true;
    RESOLVE(g_gl, glClearColor);
    RESOLVE(g_gl, glClear);
    RESOLVE(g_gl, glViewport);
    RESOLVE(g_gl, glFinish);
    RESOLVE(g_gl, glReadPixels);
    RESOLVE(g_gl, glGenTextures);
    RESOLVE(g_gl, glDeleteTextures);
    RESOLVE(g_gl, glBindTexture);
    RESOLVE(g_gl, glTexImage2D);
    RESOLVE(g_gl, glTexSubImage2D);
    RESOLVE(g_gl, glTexParameteri);
    RESOLVE(g_gl, glGenFramebuffers);
    RESOLVE(g_gl, glDeleteFramebuffers);
    RESOLVE(g_gl, glBindFramebuffer);
    RESOLVE(g_gl, glFramebufferTexture2D);
    RESOLVE(g_gl, glBlitFramebuffer);
    RESOLVE(g_gl, glGetIntegerv);
    RESOLVE(g_gl, glCreateShader);
    RESOLVE(g_gl, glShaderSource);
    RESOLVE(g_gl, glCompileShader);
    RESOLVE(g_gl, glGetShaderiv);
    RESOLVE(g_gl, glDeleteShader);
    RESOLVE(g_gl, glCreateProgram);
    RESOLVE(g_gl, glAttachShader);
    RESOLVE(g_gl, glBindAttribLocation);
    RESOLVE(g_gl, glLinkProgram);
    RESOLVE(g_gl, glGetProgramiv);
    RESOLVE(g_gl, glDeleteProgram);
    RESOLVE(g_gl, glUseProgram);
    RESOLVE(g_gl, glGetUniformLocation);
    RESOLVE(g_gl, glUniform1i);
    RESOLVE(g_gl, glUniformMatrix4fv);
    RESOLVE(g_gl, glActiveTexture);
    RESOLVE(g_gl, glVertexAttribPointer);
    RESOLVE(g_gl, glEnableVertexAttribArray);
    RESOLVE(g_gl, glDrawArrays);
    RESOLVE(g_gl, glEnable);
    RESOLVE(g_gl, glDisable);
    RESOLVE(g_gl, glBlendFunc);
    return ok;
}

bool InitializeStaticGLBindingsEGL()
{
    if (!g_parts.IsEGL()) return true;
    bool ok = true;
    RESOLVE(g_egl, eglGetDisplay);
    RESOLVE(g_egl, eglInitialize);
    RESOLVE(g_egl, eglBindAPI);
    RESOLVE(g_egl, eglChooseConfig);
    RESOLVE(g_egl, eglCreateWindowSurface);
    RESOLVE(g_egl, eglCreateContext);
    RESOLVE(g_egl, eglDestroySurface);
    RESOLVE(g_egl, eglDestroyContext);
    RESOLVE(g_egl, eglMakeCurrent);
    RESOLVE(g_egl, eglSwapBuffers);
    RESOLVE(g_egl, eglQuerySurface);
    RESOLVE(g_egl, eglQueryContext);
    RESOLVE(g_egl, eglGetError);
    RESOLVE(g_egl, eglGetCurrentContext);
    RESOLVE(g_egl, eglGetCurrentDisplay);
    RESOLVE(g_egl, eglGetCurrentSurface);
    return ok;
}

// Forgets the library handles without closing them; whoever loaded them still has to unload them.
void ResetGLBindingsForTesting()
{
    g_egl = EGLApi();
    g_gl = GLApi();
    g_get_proc_address = nullptr;
    g_libraries.clear();
    g_parts = GLImplementationParts();
}

}  // namespace gl
