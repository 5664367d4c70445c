// The names threads of this process go by, as the kernel shows them.
#ifndef MIVO_TESTING_THREAD_NAMES_H
#define MIVO_TESTING_THREAD_NAMES_H

#include <dirent.h>
#include <sys/types.h>

#include <fstream>
#include <set>
#include <string>

namespace MIVO {
namespace testing {

// Calls visit(tid, name) for every thread of this process.
template <typename Visit>
void ForEachThread(Visit visit)
{
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        visit(static_cast<pid_t>(std::stoi(entry->d_name)), name);
    }
    closedir(dir);
}

// Names of this process's threads.
inline std::multiset<std::string> ThreadNames()
{
    std::multiset<std::string> names;
    ForEachThread([&names](pid_t, const std::string& name) { names.insert(name); });
    return names;
}

inline std::string CurrentThreadName()
{
    std::ifstream comm("/proc/thread-self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace testing
}  // namespace MIVO

#endif
