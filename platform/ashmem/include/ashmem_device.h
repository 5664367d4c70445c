// Shared-memory regions on a kernel without the ashmem device.
//
// Each function stands for one control of the device on a region
// descriptor. A region is a sealable memfd: its size is fixed once set, and
// the protection mask lives in the file's seals, so every process holding
// the descriptor sees the same mask. Failures return -1 and set errno.
#ifndef MIVO_PLATFORM_ASHMEM_DEVICE_H
#define MIVO_PLATFORM_ASHMEM_DEVICE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Longest name the kernel keeps for a memfd; longer names are cut for the
// kernel only (callers may keep their own copy).
#define ASHMEM_DEVICE_NAME_MAX 249

// Protection mask bits (same values as PROT_READ, PROT_WRITE, PROT_EXEC).
#define ASHMEM_PROT_READ 1
#define ASHMEM_PROT_WRITE 2
#define ASHMEM_PROT_EXEC 4

// Opens a new, empty region named `name` (null: unnamed). The descriptor is
// close-on-exec and owned by the caller.
int AshmemDeviceOpen(const char* name);

// Gives the region its size. Only once per region: afterwards it can
// neither grow nor shrink.
int AshmemDeviceSetSize(int fd, uint64_t size);

// Region size in bytes.
int AshmemDeviceGetSize(int fd);

// Narrows the protection mask. Write can be removed (existing mappings keep
// their rights; no new writable shared mapping or write() is allowed
// afterwards); read cannot be removed and write cannot be added back. Exec
// is accepted but not modelled. Returns 0.
int AshmemDeviceSetProt(int fd, unsigned int prot);

// Current protection mask: 3 for a new region, 1 once write was removed.
int AshmemDeviceGetProt(int fd);

// Pinning, as the device's discardable regions have it: an unpinned range
// may be purged (its pages dropped, reading back as zeros) until it is
// pinned again. Ranges are [offset, offset + length); length 0 means to the
// end of the region. The pin state is kept by this process.
#define ASHMEM_NOT_PURGED 0
#define ASHMEM_WAS_PURGED 1
#define ASHMEM_IS_UNPINNED 0
// Pins the range: ASHMEM_WAS_PURGED when any part of it was purged while
// unpinned, else ASHMEM_NOT_PURGED.
int AshmemDevicePin(int fd, uint32_t offset, uint32_t length);
// Unpins the range: ASHMEM_IS_UNPINNED.
int AshmemDeviceUnpin(int fd, uint32_t offset, uint32_t length);
// What memory pressure does: punches holes in every unpinned range of the
// region. Returns the number of bytes purged.
int AshmemDevicePurge(int fd);

#ifdef __cplusplus
}
#endif

#endif
