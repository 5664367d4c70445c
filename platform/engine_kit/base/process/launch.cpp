#include "base/process/launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include "base/logging.h"

extern char** environ;

namespace base {

pid_t LaunchProcess(const std::vector<std::string>& argv, const LaunchOptions& options)
{
    if (argv.empty()) return 0;
    std::vector<std::string> args = argv;
    std::vector<char*> c_argv;
    for (std::string& a : args) c_argv.push_back(&a[0]);
    c_argv.push_back(nullptr);
    // Staged above every target first, so that one move never overwrites
    // a descriptor still to be moved; the copies close on exec.
    std::vector<int> staged;
    bool ok = true;
    for (const auto& remap : options.fds_to_remap) {
        int fd = fcntl(remap.first, F_DUPFD_CLOEXEC, 64);
        if (fd < 0) ok = false;
        staged.push_back(fd);
    }
    pid_t pid = 0;
    if (ok) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (size_t i = 0; i < staged.size(); ++i) {
            posix_spawn_file_actions_adddup2(&actions, staged[i], options.fds_to_remap[i].second);
        }
        if (posix_spawn(&pid, c_argv[0], &actions, nullptr, c_argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    for (int fd : staged) {
        if (fd >= 0) close(fd);
    }
    if (pid == 0) LOG(ERROR) << "cannot launch " << argv[0];
    return pid;
}

}  // namespace base
