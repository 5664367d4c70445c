// The process's mapped regions, as /proc/self/maps lists them.
#ifndef ENGINE_KIT_BASE_DEBUG_PROC_MAPS_H
#define ENGINE_KIT_BASE_DEBUG_PROC_MAPS_H

#include <cstdint>
#include <string>
#include <vector>

namespace base {
namespace debug {

struct MappedMemoryRegion {
    uintptr_t start = 0;
    uintptr_t end = 0;
    unsigned long long offset = 0;
    std::string permissions;
    std::string path;  // may be empty
};

// The whole of /proc/self/maps; false when it cannot be read.
bool ReadProcMaps(std::string* proc_maps);
// One region a line ("start-end perms offset dev inode [path]"). False at
// the first malformed line, with the regions before it in regions.
bool ParseProcMaps(const std::string& input, std::vector<MappedMemoryRegion>* regions);

}  // namespace debug
}  // namespace base

#endif
