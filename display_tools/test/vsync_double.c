/* Preloaded into vsync_probe by its test: a DRM device that delivers
 * VSYNC_DOUBLE_WAITS vblanks about 16.7 ms apart, then fails. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Overrides open, open64 and drmWaitVBlank by symbol name, so that the probe opens /dev/null in
   place of the card and its vblank waits become counted sleeps. */
typedef int (*open_fn)(const char*, int, ...);

static int redirect(const char* path, int flags, mode_t mode, const char* which)
{
    /* RTLD_NEXT finds the definition after this library's; an ordinary call would come straight
       back here. */
    open_fn real = (open_fn)dlsym(RTLD_NEXT, which);
    if (path != NULL && strcmp(path, "/dev/dri/card0") == 0) {
        /* Yields a real descriptor, so the caller's check for a negative value passes. */
        return real("/dev/null", O_RDWR);
    }
    return real(path, flags, mode);
}

int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (mode_t)va_arg(ap, int);
    va_end(ap);
    return redirect(path, flags, mode, "open");
}

int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (mode_t)va_arg(ap, int);
    va_end(ap);
    return redirect(path, flags, mode, "open64");
}

int drmWaitVBlank(int fd, void* vbl)
{
    /* -1 means the variable has not been read yet; 0 means the waits are used up. */
    static int waits = -1;
    (void)fd;
    (void)vbl;
    if (waits < 0) {
        const char* n = getenv("VSYNC_DOUBLE_WAITS");
        waits = n ? atoi(n) : 0;
    }
    if (waits == 0) {
        return -22;
    }
    waits--;
    struct timespec ts = {0, 16666667};
    nanosleep(&ts, NULL);
    return 0;
}
