// The kit's ordinary child launch: argv as given, the remapped descriptors
// at their target numbers, nothing else inherited.
#ifndef ENGINE_KIT_BASE_PROCESS_LAUNCH_H
#define ENGINE_KIT_BASE_PROCESS_LAUNCH_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace base {

struct LaunchOptions {
    // (descriptor in this process, number in the child), in order.
    std::vector<std::pair<int, int>> fds_to_remap;
};

// The child's pid, or 0 when it could not be started.
pid_t LaunchProcess(const std::vector<std::string>& argv, const LaunchOptions& options);

}  // namespace base

#endif
