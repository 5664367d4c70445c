#include "port/third_party/ashmem/mivo_ashmem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "ashmem_device.h"
#include "base/logging.h"

namespace {

struct PinRange {
    uint32_t offset;
    uint32_t length;
};

// One control on the stand-in, as the device's ioctl would answer: a
// descriptor that is no region (no memfd seals) fails with ENOTTY.
int Control(int fd, unsigned long request, unsigned long argument, const PinRange* range)
{
    if (fcntl(fd, F_GET_SEALS) < 0) {
        if (errno == EINVAL) errno = ENOTTY;
        return -1;
    }
    switch (request) {
        case ASHMEM_SET_PROT_MASK:
            return AshmemDeviceSetProt(fd, static_cast<unsigned int>(argument));
        case ASHMEM_GET_PROT_MASK:
            return AshmemDeviceGetProt(fd);
        case ASHMEM_PIN:
            return AshmemDevicePin(fd, range->offset, range->length);
        case ASHMEM_UNPIN:
            return AshmemDeviceUnpin(fd, range->offset, range->length);
        default:
            errno = ENOTTY;
            return -1;
    }
}

int Retried(int fd, unsigned long request, unsigned long argument, const PinRange* range = nullptr)
{
    int result;
    do {
        result = Control(fd, request, argument, range);
    } while (result == -1 && errno == EINTR);
    return ashmem_dev_fd_check(fd, result);
}

}  // namespace

int ashmem_dev_fd_check(int fd, int result)
{
    if (result != -1) return result;
    if (errno != ENOTTY) return -1;
    // The device's number would be compared here; without the device node
    // no descriptor can be one of its files.
    struct stat st;
    (void)fstat(fd, &st);
    LOG(ERROR) << "ashmem_dev_fd_check failed";
    errno = ENOTTY;
    return -1;
}

int ashmem_set_prot_region(int fd, int prot) { return Retried(fd, ASHMEM_SET_PROT_MASK, static_cast<unsigned long>(prot)); }

int ashmem_get_prot_region(int fd) { return Retried(fd, ASHMEM_GET_PROT_MASK, 0); }

int ashmem_pin_region(int fd, int32_t offset, int32_t length)
{
    LOG(INFO) << "ashmem_pin_region";
    PinRange range{static_cast<uint32_t>(offset), static_cast<uint32_t>(length)};
    return Retried(fd, ASHMEM_PIN, 0, &range);
}

int ashmem_unpin_region(int fd, int32_t offset, int32_t length)
{
    LOG(INFO) << "ashmem_unpin_region";
    PinRange range{static_cast<uint32_t>(offset), static_cast<uint32_t>(length)};
    return Retried(fd, ASHMEM_UNPIN, 0, &range);
}
