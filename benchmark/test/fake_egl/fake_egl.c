/* A libEGL that initialises a display but lacks the rest of the API, so
 * the entry-point load after eglInitialize fails. */
#include <stddef.h>

typedef int EGLint;
typedef unsigned int EGLBoolean;
typedef void* EGLDisplay;

static int dummy_display;

const char* eglQueryString(EGLDisplay dpy, EGLint name)
{
    (void)dpy;
    (void)name;
    return "";
}

void* eglGetProcAddress(const char* name)
{
    (void)name;
    return NULL;
}

EGLint eglGetError(void)
{
    return 0x3000;
}

EGLDisplay eglGetDisplay(void* native)
{
    (void)native;
    return &dummy_display;
}

EGLBoolean eglInitialize(EGLDisplay dpy, EGLint* major, EGLint* minor)
{
    (void)dpy;
    *major = 1;
    *minor = 4;
    return 1;
}
