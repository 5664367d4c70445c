// The ashmem controls a region descriptor answers (protection mask,
// pinning). This kernel has no ashmem device, so each control is the
// platform stand-in's call for it.
#ifndef MIVO_PEXA_PORT_MIVO_ASHMEM_H
#define MIVO_PEXA_PORT_MIVO_ASHMEM_H

#include <cstdint>

// Request numbers of the device's controls.
constexpr unsigned long ASHMEM_SET_PROT_MASK = 0x40087705;
constexpr unsigned long ASHMEM_GET_PROT_MASK = 0x7706;
constexpr unsigned long ASHMEM_PIN = 0x40087707;
constexpr unsigned long ASHMEM_UNPIN = 0x40087708;

int ashmem_set_prot_region(int fd, int prot);
int ashmem_get_prot_region(int fd);
// 0 not purged, 1 purged while unpinned, negative on failure.
int ashmem_pin_region(int fd, int32_t offset, int32_t length);
int ashmem_unpin_region(int fd, int32_t offset, int32_t length);

// The failure rule of every control: a result other than -1 passes; a
// failure with ENOTTY (the descriptor is no region) is checked against the
// device and logged.
int ashmem_dev_fd_check(int fd, int result);

#endif  // MIVO_PEXA_PORT_MIVO_ASHMEM_H
