#define _GNU_SOURCE
#include "ashmem_device.h"

#include <errno.h>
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
