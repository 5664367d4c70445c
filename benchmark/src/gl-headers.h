// GL ES 2.0 and EGL without a linked GL library: the Khronos headers give
// types and constants, the entry points are pointers filled by the loaders.
#ifndef FENBENCH_GL_HEADERS_H_
#define FENBENCH_GL_HEADERS_H_

#define GL_GLES_PROTOTYPES 0
#define EGL_EGL_PROTOTYPES 0
#define EGL_NO_X11 1
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <string>

#include "gl-functions.h"

// Desktop and extension names the framework needs beside GL ES 2.0 core.
#ifndef GL_RGBA8
#define GL_RGBA8 0x8058
#endif
#ifndef GL_RGB8
#define GL_RGB8 0x8051
#endif
#ifndef GL_DEPTH_COMPONENT24
#define GL_DEPTH_COMPONENT24 0x81A6
#endif
#ifndef GL_DEPTH_COMPONENT32
#define GL_DEPTH_COMPONENT32 0x81A7
#endif
#ifndef GL_WRITE_ONLY_OES
#define GL_WRITE_ONLY_OES 0x88B9
#endif
#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif

typedef void* (*GLADuserptrloadfunc)(void* userptr, const char* name);

// Resolve every EGL entry point through load; returns nonzero once the
// core entry points needed by the benchmark were found.
int gladLoadEGLUserPtr(EGLDisplay display, GLADuserptrloadfunc load, void* userptr);
// Resolve every GL ES 2.0 entry point (and GL_OES_mapbuffer) through load;
// returns nonzero when the core functions were found.
int gladLoadGLES2UserPtr(GLADuserptrloadfunc load, void* userptr);

extern PFNGLMAPBUFFEROESPROC glad_glMapBufferOES;
extern PFNGLUNMAPBUFFEROESPROC glad_glUnmapBufferOES;

struct GLExtensions {
    // True when GL_EXTENSIONS lists name followed by a blank or the end.
    static bool support(const std::string& name);

    static void* (*MapBuffer)(GLenum target, GLenum access);
    static GLboolean (*UnmapBuffer)(GLenum target);
    static void (*GenFramebuffers)(GLsizei n, GLuint* framebuffers);
    static void (*DeleteFramebuffers)(GLsizei n, const GLuint* framebuffers);
    static void (*BindFramebuffer)(GLenum target, GLuint framebuffer);
    static void (*FramebufferTexture2D)(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                        GLint level);
    static void (*FramebufferRenderbuffer)(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                           GLuint renderbuffer);
    static GLenum (*CheckFramebufferStatus)(GLenum target);
    static void (*GenRenderbuffers)(GLsizei n, GLuint* renderbuffers);
    static void (*DeleteRenderbuffers)(GLsizei n, const GLuint* renderbuffers);
    static void (*BindRenderbuffer)(GLenum target, GLuint renderbuffer);
    static void (*RenderbufferStorage)(GLenum target, GLenum internalformat, GLsizei width, GLsizei height);
    static void (*GenerateMipmap)(GLenum target);
};

#endif  // FENBENCH_GL_HEADERS_H_
