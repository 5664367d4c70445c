// Small helpers shared by the tests of this folder.
#ifndef MIVO_BASE_CONCURRENCY_TEST_HELPERS_H
#define MIVO_BASE_CONCURRENCY_TEST_HELPERS_H

#include <dirent.h>
#include <unistd.h>

#include <string>

#include "mivo_testing/temp_dir.h"
#include "mivo_testing/thread_names.h"
#include "mivo_testing/wait_until.h"

namespace MIVO {
namespace testing {

// How many open descriptors of this process point at `linkPrefix`
// (for example "anon_inode:[timerfd]").
inline int CountFds(const std::string& linkPrefix)
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        char buf[256] = {};
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t n = readlink(link.c_str(), buf, sizeof(buf) - 1);
        if (n > 0 && std::string(buf, static_cast<size_t>(n)).rfind(linkPrefix, 0) == 0) {
            ++count;
        }
    }
    closedir(dir);
    return count;
}

inline bool UnderSanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace testing
}  // namespace MIVO

#endif
