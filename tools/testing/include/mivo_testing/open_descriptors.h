// How many descriptors the process has open, for tests that check a path
// leaves none behind.
#ifndef MIVO_TESTING_OPEN_DESCRIPTORS_H
#define MIVO_TESTING_OPEN_DESCRIPTORS_H

#include <dirent.h>

namespace MIVO {
namespace testing {

// The entries of /proc/self/fd, counting the one the listing itself opens.
inline int OpenDescriptors()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dir != nullptr && readdir(dir) != nullptr) {
        ++count;
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return count;
}

}  // namespace testing
}  // namespace MIVO

#endif
