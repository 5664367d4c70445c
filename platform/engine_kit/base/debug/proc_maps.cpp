#include "base/debug/proc_maps.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace base {
namespace debug {

bool ReadProcMaps(std::string* proc_maps)
{
    std::ifstream in("/proc/self/maps");
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    *proc_maps = text.str();
    return !in.bad();
}

bool ParseProcMaps(const std::string& input, std::vector<MappedMemoryRegion>* regions)
{
    regions->clear();
    std::istringstream lines(input);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        MappedMemoryRegion region;
        unsigned long long start = 0, end = 0, offset = 0, inode = 0;
        char permissions[5] = {};
        unsigned dev_major = 0, dev_minor = 0;
        int path_at = -1;
        if (std::sscanf(line.c_str(), "%llx-%llx %4c %llx %x:%x %llu %n", &start, &end, permissions, &offset, &dev_major,
                        &dev_minor, &inode, &path_at) < 7 ||
            path_at < 0 || end < start || start > UINTPTR_MAX || end > UINTPTR_MAX) {
            return false;
        }
        region.start = static_cast<uintptr_t>(start);
        region.end = static_cast<uintptr_t>(end);
        region.offset = offset;
        region.permissions.assign(permissions, 4);
        region.path = line.substr(static_cast<size_t>(path_at));
        regions->push_back(region);
    }
    return true;
}

}  // namespace debug
}  // namespace base
