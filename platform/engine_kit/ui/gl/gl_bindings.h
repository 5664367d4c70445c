// The kit's GL layer: the implementation in use, the libraries it was
// loaded from, and the EGL and GLES entry points resolved by name through
// the installed get-proc-address function (never linked directly).
#ifndef ENGINE_KIT_UI_GL_GL_BINDINGS_H
#define ENGINE_KIT_UI_GL_GL_BINDINGS_H

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <string>

namespace gl {

// Declares how a GL implementation is chosen, loaded and reached through tables of function
// pointers. The order is to load libraries, register them with the lookup function and the parts,
// then run both Initialize functions and call through g_egl and g_gl. The parts decide whether the
// tables get filled at all: only the two EGL kinds do, and the others leave the pointers as they
// were. The state is shared by the whole process.
enum GLImplementation : int32_t {
    kGLImplementationNone = 0,
    kGLImplementationEGLGLES2 = 1,
    kGLImplementationMockGL = 2,
    kGLImplementationStubGL = 3,
    kGLImplementationEGLANGLE = 4,
};
enum class ANGLEImplementation : int32_t { kNone = 0, kDefault = 1 };

// The default value means no implementation has been chosen.
struct GLImplementationParts {
    GLImplementation gl = kGLImplementationNone;
    ANGLEImplementation angle = ANGLEImplementation::kNone;
    // Decides whether the Initialize functions resolve anything. A new EGL-based kind must be
    // added here, or its tables would stay null while initialization reports success.
    bool IsEGL() const { return gl == kGLImplementationEGLGLES2 || gl == kGLImplementationEGLANGLE; }
};

using NativeLibrary = void*;
// dlopen by name; a failure logs "Failed to load <name>: <loader error>".
NativeLibrary LoadNativeLibrary(const std::string& name);
// Null is ignored. Once the library is really unloaded, addresses taken from it are dead,
// including those in g_egl and g_gl.
void UnloadNativeLibrary(NativeLibrary library);
// Null when the library is null or lacks the symbol. The caller must cast to the entry's true
// signature, which nothing checks.
void* GetFunctionPointerFromNativeLibrary(NativeLibrary library, const char* name);

using GLGetProcAddressProc = void* (*)(const char* name);
// Has no effect on entries already resolved, so install it before the Initialize functions. With
// null, only the added libraries are searched.
void SetGLGetProcAddressProc(GLGetProcAddressProc proc);
// Searched after the lookup function, in the order added. The caller keeps the duty to unload the
// handle.
void AddGLNativeLibrary(NativeLibrary library);
void SetGLImplementationParts(const GLImplementationParts& parts);
// Refers to the shared value itself, so a later SetGLImplementationParts shows through a reference
// that was kept.
const GLImplementationParts& GetGLImplementationParts();
// Resolves the tables below; a mock or stub implementation leaves them
// empty. False when an entry is missing.
bool InitializeStaticGLBindingsGL();
// Independent of the GL table, so both calls are needed. After false, the entries that were found
// remain set and the missing ones are null.
bool InitializeStaticGLBindingsEGL();
// Back to no implementation (tests).
void ResetGLBindingsForTesting();

// Each field bears the exact name of its entry point, because that name is the lookup string. A
// new field also needs a RESOLVE line in the .cpp file, or it stays null. The signatures are
// written by hand and the looked-up address is cast to them, so the compiler cannot catch a
// mismatch.
struct EGLApi {
    EGLDisplay (*eglGetDisplay)(EGLNativeDisplayType) = nullptr;
    EGLBoolean (*eglInitialize)(EGLDisplay, EGLint*, EGLint*) = nullptr;
    EGLBoolean (*eglBindAPI)(EGLenum) = nullptr;
    EGLBoolean (*eglChooseConfig)(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*) = nullptr;
    EGLSurface (*eglCreateWindowSurface)(EGLDisplay, EGLConfig, EGLNativeWindowType, const EGLint*) = nullptr;
    EGLContext (*eglCreateContext)(EGLDisplay, EGLConfig, EGLContext, const EGLint*) = nullptr;
    EGLBoolean (*eglDestroySurface)(EGLDisplay, EGLSurface) = nullptr;
    EGLBoolean (*eglDestroyContext)(EGLDisplay, EGLContext) = nullptr;
    EGLBoolean (*eglMakeCurrent)(EGLDisplay, EGLSurface, EGLSurface, EGLContext) = nullptr;
    EGLBoolean (*eglSwapBuffers)(EGLDisplay, EGLSurface) = nullptr;
    EGLBoolean (*eglQuerySurface)(EGLDisplay, EGLSurface, EGLint, EGLint*) = nullptr;
    EGLBoolean (*eglQueryContext)(EGLDisplay, EGLContext, EGLint, EGLint*) = nullptr;
    // EGL keeps the error per thread and reading it resets it, so call this right after the
    // failing call, on the same thread.
    EGLint (*eglGetError)() = nullptr;
    EGLContext (*eglGetCurrentContext)() = nullptr;
    EGLDisplay (*eglGetCurrentDisplay)() = nullptr;
    EGLSurface (*eglGetCurrentSurface)(EGLint) = nullptr;
};
// Follows the same naming and RESOLVE rules as EGLApi. The calls act on the context current on the
// calling thread, so eglMakeCurrent has to come first.
struct GLApi {
    void (*glClearColor)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
    void (*glClear)(GLbitfield) = nullptr;
    void (*glViewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
    void (*glFinish)() = nullptr;
    void (*glReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
    void (*glGenTextures)(GLsizei, GLuint*) = nullptr;
    void (*glDeleteTextures)(GLsizei, const GLuint*) = nullptr;
    void (*glBindTexture)(GLenum, GLuint) = nullptr;
    void (*glTexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) = nullptr;
    void (*glTexSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) = nullptr;
    void (*glTexParameteri)(GLenum, GLenum, GLint) = nullptr;
    void (*glGenFramebuffers)(GLsizei, GLuint*) = nullptr;
    void (*glDeleteFramebuffers)(GLsizei, const GLuint*) = nullptr;
    void (*glBindFramebuffer)(GLenum, GLuint) = nullptr;
    void (*glFramebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
    // Core only from OpenGL ES 3.0 and so not declared by the included GLES2 header. A driver
    // without it makes InitializeStaticGLBindingsGL return false.
    void (*glBlitFramebuffer)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) = nullptr;
    void (*glGetIntegerv)(GLenum, GLint*) = nullptr;
    // Drawing textured quads (an external image over a frame).
    GLuint (*glCreateShader)(GLenum) = nullptr;
    void (*glShaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*) = nullptr;
    void (*glCompileShader)(GLuint) = nullptr;
    void (*glGetShaderiv)(GLuint, GLenum, GLint*) = nullptr;
    void (*glDeleteShader)(GLuint) = nullptr;
    GLuint (*glCreateProgram)() = nullptr;
    void (*glAttachShader)(GLuint, GLuint) = nullptr;
    // Takes effect at the next glLinkProgram, so it must be called before linking.
    void (*glBindAttribLocation)(GLuint, GLuint, const GLchar*) = nullptr;
    void (*glLinkProgram)(GLuint) = nullptr;
    void (*glGetProgramiv)(GLuint, GLenum, GLint*) = nullptr;
    void (*glDeleteProgram)(GLuint) = nullptr;
    void (*glUseProgram)(GLuint) = nullptr;
    GLint (*glGetUniformLocation)(GLuint, const GLchar*) = nullptr;
    void (*glUniform1i)(GLint, GLint) = nullptr;
    void (*glUniformMatrix4fv)(GLint, GLsizei, GLboolean, const GLfloat*) = nullptr;
    void (*glActiveTexture)(GLenum) = nullptr;
    // The table has no entry for binding a buffer, so through it alone the last argument is an
    // address in client memory, which must stay valid until glDrawArrays has read it.
    void (*glVertexAttribPointer)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) = nullptr;
    void (*glEnableVertexAttribArray)(GLuint) = nullptr;
    void (*glDrawArrays)(GLenum, GLint, GLsizei) = nullptr;
    void (*glEnable)(GLenum) = nullptr;
    void (*glDisable)(GLenum) = nullptr;
    void (*glBlendFunc)(GLenum, GLenum) = nullptr;
};
// Null until the Initialize functions have run, and still null under a mock or stub, so code that
// may run there must check before calling.
extern EGLApi g_egl;
extern GLApi g_gl;

}  // namespace gl

#endif
