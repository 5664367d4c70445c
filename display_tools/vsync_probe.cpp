// Prints the interval between vertical blanks of the first display.
#include <fcntl.h>
#include <sys/time.h>
#include <xf86drm.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// Waits for one vblank after another and prints the wall-clock time each wait took, until a wait
// fails.
int main()
{
    int fd = open("/dev/dri/card0", O_RDWR);
    if (fd < 0) {
        printf("failed to open /dev/dri/card0");
        return -1;
    }
    drmVBlank vblank;
    memset(&vblank, 0, sizeof(vblank));
    struct timeval start;
    struct timeval now;
    gettimeofday(&start, nullptr);
    while (true) {
        // Request and reply share one union, so the previous reply has overwritten these fields.
        vblank.request.type = DRM_VBLANK_RELATIVE;
        vblank.request.sequence = 1;
        int ret = drmWaitVBlank(fd, &vblank);
        if (ret != 0) {
            printf("drmWaitVBlank failed ret=%d\n", ret);
            return -1;
        }
        gettimeofday(&now, nullptr);
        // From 10.990000 s to 11.006700 s this is 1000000 + (6700 - 990000) = 16700 us, or 16.7
        // ms.
        int64_t us = (static_cast<int64_t>(now.tv_sec) - start.tv_sec) * 1000000 + (now.tv_usec - start.tv_usec);
        float ms = static_cast<float>(us) / 1000.0f;
        printf("onVsync= %f ms \n", static_cast<double>(ms));
        gettimeofday(&start, nullptr);
    }
}
