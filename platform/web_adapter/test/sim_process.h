// A simulator run as a child process of the test: started with its
// arguments, killed with the signal the test chooses, reaped at the end.
#ifndef MIVO_PEXA_TEST_SIM_PROCESS_H
#define MIVO_PEXA_TEST_SIM_PROCESS_H

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace MIVO {
namespace Pexa {
namespace TestEnv {

class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess() { Kill(SIGKILL); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Start(const std::string& program, const std::vector<std::string>& args)
    {
        std::vector<std::string> all {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) {
            argv.push_back(&arg[0]);
        }
        argv.push_back(nullptr);
        return posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
    }

    // Waits until ready() holds (the simulator's socket answers), up to 5 s.
    static bool WaitUntil(const std::function<bool()>& ready)
    {
        for (int i = 0; i < 500; ++i) {
            if (ready()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void Signal(int number)
    {
        if (pid_ > 0) {
            kill(pid_, number);
        }
    }

    // Sends the signal and reaps the child; its wait status, -1 when none ran.
    int Kill(int number)
    {
        if (pid_ <= 0) {
            return -1;
        }
        kill(pid_, number);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

}  // namespace TestEnv
}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_TEST_SIM_PROCESS_H
