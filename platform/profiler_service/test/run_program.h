// Test helper: runs a program and collects its standard output.
#ifndef MIVO_PROFILER_HOST_TEST_RUN_PROGRAM_H
#define MIVO_PROFILER_HOST_TEST_RUN_PROGRAM_H

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {
// status is the exit code, or -1 when the pipe could not be made or the program was ended by a
// signal.
struct RunResult {
    int status = -1;
    std::string output;
};

inline RunResult RunProgram(const std::vector<std::string>& argv)
{
    int out[2];
    RunResult result;
    if (pipe(out) != 0) {
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be the program's path. If it fails, the
        // caller sees status 127.
        execv(args[0], args.data());
        _exit(127);
    }
    // While the parent holds a write end, read cannot report end of file. Output is drained before
    // waitpid, because a child blocked on a full pipe would never exit.
    close(out[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof(buf))) > 0) {
        result.output.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

#endif  // MIVO_PROFILER_HOST_TEST_RUN_PROGRAM_H
