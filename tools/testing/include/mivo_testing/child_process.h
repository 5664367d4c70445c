// Test helpers for tests that run programs (registries, service hosts,
// clients, tools) as processes of their own.
#ifndef MIVO_TESTING_CHILD_PROCESS_H
#define MIVO_TESTING_CHILD_PROCESS_H

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "mivo_testing/wait_until.h"

namespace MIVO {
namespace testing {

// Runs argv[0] with argv; with outFd >= 0 its standard output goes there.
// The child is killed when the test binary dies, so none outlives it.
inline pid_t SpawnChild(const std::vector<std::string>& argv, int outFd = -1)
{
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (outFd >= 0) {
            dup2(outFd, STDOUT_FILENO);
        }
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

struct ChildOutput {
    int status = -1;  // exit status, -1 when it did not exit
    std::string out;  // all it wrote to standard output
};

// Runs argv to its end and collects its standard output.
inline ChildOutput RunChild(const std::vector<std::string>& argv)
{
    ChildOutput result;
    int fds[2];
    if (pipe(fds) != 0) {
        return result;
    }
    pid_t pid = SpawnChild(argv, fds[1]);
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) {
        result.out.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

// Signals pid and reaps it; its wait status, or -1 for no child.
inline int StopChild(pid_t pid, int sig)
{
    if (pid <= 0) {
        return -1;
    }
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace testing
}  // namespace MIVO

#endif
