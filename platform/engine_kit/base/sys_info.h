// The device's memory as the kit reports it.
#ifndef ENGINE_KIT_BASE_SYS_INFO_H
#define ENGINE_KIT_BASE_SYS_INFO_H

#include <cstdint>

namespace base {

class SysInfo {
public:
    // Total physical memory in KiB (MemTotal of /proc/meminfo); false when
    // it cannot be read.
    static bool QueryTotalPhysicalMemoryKB(int64_t* kib);
    // Tests: later queries answer kib (0: the query fails; -1: the system
    // again).
    static void SetTotalPhysicalMemoryKBForTesting(int64_t kib);
};

}  // namespace base

#endif
