// What every simulator shares: its signals on a descriptor (SIGTERM and
// SIGINT end it with exit code 0), the monotonic clock, argument lookup.
#ifndef MIVO_PEXA_SIM_SIM_UTIL_H
#define MIVO_PEXA_SIM_SIM_UTIL_H

#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace MIVO {
namespace Pexa {
namespace Sim {

// Blocks the signals and returns a non-blocking signalfd for them.
inline int SignalFd(std::initializer_list<int> signals)
{
    sigset_t set;
    sigemptyset(&set);
    for (int number : signals) {
        sigaddset(&set, number);
    }
    sigprocmask(SIG_BLOCK, &set, nullptr);
    return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

// The signal read from the descriptor, 0 when none is pending.
inline int ReadSignal(int fd)
{
    signalfd_siginfo info;
    return read(fd, &info, sizeof(info)) == sizeof(info) ? static_cast<int>(info.ssi_signo) : 0;
}

inline int64_t NowNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The value after --name, or def.
inline std::string Option(int argc, char** argv, const char* name, const std::string& def = "")
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return argv[i + 1];
        }
    }
    return def;
}

inline bool Flag(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace Sim
}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_SIM_SIM_UTIL_H
