#include "ashmem_adapter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "ashmem_device.h"
#include "hooks.h"

namespace MIVO {
namespace Pexa {

int AshmemAdapter::AshmemCreate(const char* name, size_t size)
{
    if (size == 0 || Hooks::ShouldFail("ashmem.create")) {
        return -1;
    }
    int fd = AshmemDeviceOpen(name);
    if (fd < 0) {
        return -1;
    }
    if (AshmemDeviceSetSize(fd, static_cast<uint64_t>(size)) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int AshmemAdapter::AshmemSetProt(int fd, int prot)
{
    if (prot < 0) {
        return -1;
    }
    return AshmemDeviceSetProt(fd, static_cast<unsigned int>(prot));
}

int AshmemAdapter::AshmemGetProt(int fd)
{
    return AshmemDeviceGetProt(fd);
}

int AshmemAdapter::AshmemGetSize(int fd)
{
    return AshmemDeviceGetSize(fd);
}

}  // namespace Pexa
}  // namespace MIVO
