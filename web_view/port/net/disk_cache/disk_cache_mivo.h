// The disk-cache backend choice: on the phone device type (0) the simple
// backend is the default and the block-file backend cannot be made.
#ifndef MIVO_PEXA_PORT_NET_DISK_CACHE_MIVO_H
#define MIVO_PEXA_PORT_NET_DISK_CACHE_MIVO_H

#include <cstdint>

namespace disk_cache {

enum class BackendType { CACHE_BACKEND_DEFAULT, CACHE_BACKEND_BLOCKFILE, CACHE_BACKEND_SIMPLE };
enum class Backend { kNone, kSimple, kBlockFile };

constexpr int kOk = 0;
constexpr int kFailed = -2;

// One cache creation: the device type read now; the default backend is
// fixed by the device type of the process's first creation.
int CreateCacheBackend(BackendType requested, int32_t device_type, Backend* made);
// The device type from the system-properties adapter (0 without one).
int32_t QueryDeviceType();
void ResetForTesting();

}  // namespace disk_cache

#endif
