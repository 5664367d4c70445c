#define _GNU_SOURCE
#include "ashmem_device.h"

#include <errno.h>
#include <pthread.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#define SIZE_SEALS (F_SEAL_GROW | F_SEAL_SHRINK)

static void Complain(const char* op, int fd, const char* why)
{
    // No log client this low in the tree; the device would write to the
    // kernel log, stderr is our equivalent.
    fprintf(stderr, "ashmem: %s on fd %d refused: %s\n", op, fd, why);
}

int AshmemDeviceOpen(const char* name)
{
    char kernelName[ASHMEM_DEVICE_NAME_MAX + 1] = {0};
    if (name != NULL) {
        strncpy(kernelName, name, ASHMEM_DEVICE_NAME_MAX);
    }
    int fd;
    do {
        fd = memfd_create(kernelName, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -1 : fd;
}

static int GetSeals(int fd)
{
    int seals;
    do {
        seals = fcntl(fd, F_GET_SEALS);
    } while (seals < 0 && errno == EINTR);
    return seals;
}

static int AddSeals(int fd, int seals)
{
    int ret;
    do {
        ret = fcntl(fd, F_ADD_SEALS, seals);
    } while (ret < 0 && errno == EINTR);
    return ret;
}

int AshmemDeviceSetSize(int fd, uint64_t size)
{
    int seals = GetSeals(fd);
    if (seals < 0) {
        return -1;
    }
    if ((seals & SIZE_SEALS) != 0) {
        Complain("set size", fd, "size already set");
        errno = EINVAL;
        return -1;
    }
    if (size > (uint64_t)INT64_MAX) {
        errno = EINVAL;
        return -1;
    }
    int ret;
    do {
        ret = ftruncate(fd, (off_t)size);
    } while (ret < 0 && errno == EINTR);
    if (ret < 0 || AddSeals(fd, SIZE_SEALS) < 0) {
        return -1;
    }
    return 0;
}

int AshmemDeviceGetSize(int fd)
{
    struct stat st;
    int ret;
    do {
        ret = fstat(fd, &st);
    } while (ret < 0 && errno == EINTR);
    if (ret < 0) {
        return -1;
    }
    if (st.st_size > INT_MAX) {
        errno = EOVERFLOW;
        return -1;
    }
    return (int)st.st_size;
}

int AshmemDeviceGetProt(int fd)
{
    int seals = GetSeals(fd);
    if (seals < 0) {
        return -1;
    }
    return (seals & (F_SEAL_FUTURE_WRITE | F_SEAL_WRITE)) != 0 ? ASHMEM_PROT_READ
                                                              : (ASHMEM_PROT_READ | ASHMEM_PROT_WRITE);
}

int AshmemDeviceSetProt(int fd, unsigned int prot)
{
    int current = AshmemDeviceGetProt(fd);
    if (current < 0) {
        return -1;
    }
    if ((prot & ASHMEM_PROT_READ) == 0) {
        Complain("set protection", fd, "read cannot be removed");
        errno = EINVAL;
        return -1;
    }
    if ((prot & ASHMEM_PROT_WRITE) != 0 && (current & ASHMEM_PROT_WRITE) == 0) {
        Complain("set protection", fd, "write cannot be added back");
        errno = EINVAL;
        return -1;
    }
    if ((prot & ASHMEM_PROT_WRITE) == 0 && (current & ASHMEM_PROT_WRITE) != 0) {
        if (AddSeals(fd, F_SEAL_FUTURE_WRITE) < 0) {
            return -1;
        }
    }
    return 0;
}

// ---- pinning ----

#define MAX_REGIONS 256
#define MAX_RANGES 64

struct Range {
    uint64_t start, end;
    int purged;
};

struct PinRegion {
    dev_t dev;
    ino_t ino;
    int used;
    int count;
    struct Range ranges[MAX_RANGES];  // unpinned ranges, disjoint
};

static pthread_mutex_t g_pin_lock = PTHREAD_MUTEX_INITIALIZER;
static struct PinRegion g_regions[MAX_REGIONS];

// The pin record of the region behind fd (made when create is set), with
// the lock held; null with errno set otherwise.
static struct PinRegion* FindRegion(int fd, int create, uint64_t* size)
{
    if (GetSeals(fd) < 0) {
        return NULL;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return NULL;
    }
    *size = (uint64_t)st.st_size;
    struct PinRegion* free_slot = NULL;
    for (int i = 0; i < MAX_REGIONS; ++i) {
        struct PinRegion* r = &g_regions[i];
        if (r->used && r->dev == st.st_dev && r->ino == st.st_ino) {
            return r;
        }
        if (!r->used && free_slot == NULL) {
            free_slot = r;
        }
    }
    if (!create || free_slot == NULL) {
        errno = create ? ENOMEM : 0;
        return NULL;
    }
    memset(free_slot, 0, sizeof(*free_slot));
    free_slot->used = 1;
    free_slot->dev = st.st_dev;
    free_slot->ino = st.st_ino;
    return free_slot;
}

static int RangeOf(uint64_t size, uint32_t offset, uint32_t length, uint64_t* start, uint64_t* end)
{
    *start = offset;
    *end = length == 0 ? size : (uint64_t)offset + length;
    if (*start >= *end || *end > size) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

// Takes [start, end) out of the unpinned ranges; answers whether a purged
// part was inside it.
static int RemoveRange(struct PinRegion* r, uint64_t start, uint64_t end)
{
    int purged = 0;
    struct Range kept[MAX_RANGES * 2];
    int n = 0;
    for (int i = 0; i < r->count; ++i) {
        struct Range g = r->ranges[i];
        if (g.end <= start || g.start >= end) {
            kept[n++] = g;
            continue;
        }
        purged |= g.purged;
        if (g.start < start) {
            kept[n++] = (struct Range){g.start, start, g.purged};
        }
        if (g.end > end) {
            kept[n++] = (struct Range){end, g.end, g.purged};
        }
    }
    if (n > MAX_RANGES) {
        n = MAX_RANGES;  // the oldest pieces stay unpinned; never more than the table holds
    }
    memcpy(r->ranges, kept, sizeof(struct Range) * (size_t)n);
    r->count = n;
    return purged;
}

int AshmemDevicePin(int fd, uint32_t offset, uint32_t length)
{
    pthread_mutex_lock(&g_pin_lock);
    uint64_t size = 0, start, end;
    struct PinRegion* r = FindRegion(fd, 0, &size);
    int ret = ASHMEM_NOT_PURGED;
    if (r == NULL) {
        ret = errno == 0 ? ASHMEM_NOT_PURGED : -1;  // never unpinned: nothing purged
    } else if (RangeOf(size, offset, length, &start, &end) != 0) {
        ret = -1;
    } else {
        ret = RemoveRange(r, start, end) ? ASHMEM_WAS_PURGED : ASHMEM_NOT_PURGED;
        if (r->count == 0) {
            r->used = 0;
        }
    }
    pthread_mutex_unlock(&g_pin_lock);
    return ret;
}

int AshmemDeviceUnpin(int fd, uint32_t offset, uint32_t length)
{
    pthread_mutex_lock(&g_pin_lock);
    uint64_t size = 0, start, end;
    int ret = -1;
    struct PinRegion* r = FindRegion(fd, 1, &size);
    if (r != NULL && RangeOf(size, offset, length, &start, &end) == 0) {
        RemoveRange(r, start, end);
        if (r->count < MAX_RANGES) {
            r->ranges[r->count++] = (struct Range){start, end, 0};
            ret = ASHMEM_IS_UNPINNED;
        } else {
            errno = ENOMEM;
        }
    }
    pthread_mutex_unlock(&g_pin_lock);
    return ret;
}

int AshmemDevicePurge(int fd)
{
    pthread_mutex_lock(&g_pin_lock);
    uint64_t size = 0, purged = 0;
    int ret = 0;
    struct PinRegion* r = FindRegion(fd, 0, &size);
    if (r == NULL) {
        ret = errno == 0 ? 0 : -1;
    } else {
        for (int i = 0; i < r->count; ++i) {
            struct Range* g = &r->ranges[i];
            if (g->purged) {
                continue;
            }
            if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, (off_t)g->start, (off_t)(g->end - g->start)) != 0) {
                ret = -1;
                break;
            }
            g->purged = 1;
            purged += g->end - g->start;
        }
        if (ret == 0) {
            ret = purged > INT_MAX ? INT_MAX : (int)purged;
        }
    }
    pthread_mutex_unlock(&g_pin_lock);
    return ret;
}
