/*
 * Holds the GL and EGL entry points as global pointers, null at start, and fills them by name
 * through a caller-supplied load function. EGL has to be loaded first where the GL load function
 * relies on eglGetProcAddress. Both loaders report success from a short list of required
 * functions, so an optional pointer can still be null afterwards.
 */
#include "gl-headers.h"

#define FENBENCH_DEFINE_FN(name, type) type glad_##name = nullptr;
FENBENCH_GLES2_FUNCTIONS(FENBENCH_DEFINE_FN)
FENBENCH_EGL_FUNCTIONS(FENBENCH_DEFINE_FN)
#undef FENBENCH_DEFINE_FN

PFNGLMAPBUFFEROESPROC glad_glMapBufferOES = nullptr;
PFNGLUNMAPBUFFEROESPROC glad_glUnmapBufferOES = nullptr;

// These stay null until GLStateEGL::init_gl_extensions copies the loaded pointers in.
void* (*GLExtensions::MapBuffer)(GLenum, GLenum) = nullptr;
GLboolean (*GLExtensions::UnmapBuffer)(GLenum) = nullptr;
void (*GLExtensions::GenFramebuffers)(GLsizei, GLuint*) = nullptr;
void (*GLExtensions::DeleteFramebuffers)(GLsizei, const GLuint*) = nullptr;
void (*GLExtensions::BindFramebuffer)(GLenum, GLuint) = nullptr;
void (*GLExtensions::FramebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
void (*GLExtensions::FramebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint) = nullptr;
GLenum (*GLExtensions::CheckFramebufferStatus)(GLenum) = nullptr;
void (*GLExtensions::GenRenderbuffers)(GLsizei, GLuint*) = nullptr;
void (*GLExtensions::DeleteRenderbuffers)(GLsizei, const GLuint*) = nullptr;
void (*GLExtensions::BindRenderbuffer)(GLenum, GLuint) = nullptr;
void (*GLExtensions::RenderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei) = nullptr;
void (*GLExtensions::GenerateMipmap)(GLenum) = nullptr;

int gladLoadEGLUserPtr(EGLDisplay /*display*/, GLADuserptrloadfunc load, void* userptr)
{
// The stringized name is the symbol looked up, so a list entry eglFoo would fill glad_eglFoo. The
// GLES2 loader below uses the same macro.
#define FENBENCH_LOAD_FN(name, type) glad_##name = reinterpret_cast<type>(load(userptr, #name));
    FENBENCH_EGL_FUNCTIONS(FENBENCH_LOAD_FN)
    return glad_eglGetDisplay && glad_eglInitialize && glad_eglChooseConfig && glad_eglGetConfigAttrib &&
           glad_eglCreateWindowSurface && glad_eglCreateContext && glad_eglMakeCurrent && glad_eglSwapBuffers &&
           glad_eglDestroyContext && glad_eglGetError;
}

int gladLoadGLES2UserPtr(GLADuserptrloadfunc load, void* userptr)
{
    FENBENCH_GLES2_FUNCTIONS(FENBENCH_LOAD_FN)
#undef FENBENCH_LOAD_FN
    glad_glMapBufferOES = reinterpret_cast<PFNGLMAPBUFFEROESPROC>(load(userptr, "glMapBufferOES"));
    glad_glUnmapBufferOES = reinterpret_cast<PFNGLUNMAPBUFFEROESPROC>(load(userptr, "glUnmapBufferOES"));
    // The mapbuffer pair is left out of this test: a driver without GL_OES_mapbuffer still loads.
    return glad_glGetString && glad_glClear && glad_glViewport && glad_glCreateProgram && glad_glDrawArrays &&
           glad_glFinish && glad_glReadPixels;
}

bool GLExtensions::support(const std::string& name)
{
    // GL returns null here on an error, which is then treated as an empty list.
    const GLubyte* raw = glGetString ? glGetString(GL_EXTENSIONS) : nullptr;
    std::string exts(raw ? reinterpret_cast<const char*>(raw) : "");
    size_t pos = exts.find(name);
    while (pos != std::string::npos) {
        size_t after = pos + name.size();
        // Rejects a hit that is the start of a longer name: GL_OES_depth does not match inside
        // "GL_OES_depth24", because '2' follows it.
        if (after == exts.size() || exts[after] == ' ') {
            return true;
        }
        // Resumes one character on, since the exact name may stand later in the list.
        pos = exts.find(name, pos + 1);
    }
    return false;
}
