// The names threads of this or another process go by, as the kernel shows
// them.
#ifndef MIVO_TESTING_THREAD_NAMES_H
#define MIVO_TESTING_THREAD_NAMES_H

#include <dirent.h>
#include <sys/types.h>

#include <fstream>
#include <set>
#include <string>

namespace MIVO {
namespace testing {

// Calls visit(tid, name) for every thread of process pid (0: this one).
template <typename Visit>
void ForEachThreadOf(pid_t pid, Visit visit)
{
    std::string base = pid == 0 ? std::string("/proc/self/task") : "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(base + "/" + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        visit(static_cast<pid_t>(std::stoi(entry->d_name)), name);
    }
    closedir(dir);
}

// Calls visit(tid, name) for every thread of this process.
template <typename Visit>
void ForEachThread(Visit visit)
{
    ForEachThreadOf(0, visit);
}

// Names of the threads of process pid (0: this one); empty when it is gone.
inline std::multiset<std::string> ThreadNamesOf(pid_t pid)
{
    std::multiset<std::string> names;
    ForEachThreadOf(pid, [&names](pid_t, const std::string& name) { names.insert(name); });
    return names;
}

// Names of this process's threads.
inline std::multiset<std::string> ThreadNames()
{
    return ThreadNamesOf(0);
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
