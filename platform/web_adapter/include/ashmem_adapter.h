// Shared-memory regions.
#ifndef MIVO_PEXA_ASHMEM_ADAPTER_H
#define MIVO_PEXA_ASHMEM_ADAPTER_H

#include <cstddef>

namespace MIVO {
namespace Pexa {

class AshmemAdapter {
public:
    // A new region descriptor of that size (owned by the caller), or a
    // negative value. Its protection is narrowed with AshmemSetProt.
    static int AshmemCreate(const char* name, size_t size);
    static int AshmemSetProt(int fd, int prot);
    static int AshmemGetProt(int fd);
    static int AshmemGetSize(int fd);
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_ASHMEM_ADAPTER_H
