// Service processes of the stand-in run until SIGTERM or SIGINT. The signals
// are blocked before the first thread starts, so that every thread inherits
// the mask and the main thread alone takes them, with sigwait.
#ifndef MIVO_IPC_STOP_SIGNALS_H
#define MIVO_IPC_STOP_SIGNALS_H

#include <signal.h>

namespace MIVO {
namespace ipc {

class StopSignals {
public:
    // Blocks SIGTERM and SIGINT in the calling thread.
    StopSignals()
    {
        sigemptyset(&set_);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    }

    // Returns the signal once one came.
    int Wait() const
    {
        int sig = 0;
        sigwait(&set_, &sig);
        return sig;
    }

private:
    sigset_t set_;
};

}  // namespace ipc
}  // namespace MIVO

#endif  // MIVO_IPC_STOP_SIGNALS_H
