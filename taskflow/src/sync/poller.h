// Per-QoS pollers of file descriptors and timers. This build's poller has
// no registrations: every poll reports nothing happened.
#ifndef QRUN_SYNC_POLLER_H
#define QRUN_SYNC_POLLER_H

#include <cstdint>

namespace qrun {

enum PollerRet { RET_NULL = 0, RET_EPOLL = 1, RET_TIMER = 2 };

class Poller {
public:
    using FdCallback = void (*)(void*, uint32_t);
    using TimerCallback = void (*)(void*);

    int AddFdEvent(uint32_t events, int fd, void* data, FdCallback cb);
    int DelFdEvent(int fd);
    void WakeUp();
    int RegisterTimer(uint64_t timeout, void* data, TimerCallback cb);
    int DeregisterTimer(int handle);
    int GetTimerStatus(int handle);
    // Handles ready descriptors and due timers, waiting up to timeout ms.
    PollerRet PollOnce(int timeout);
    // True when a descriptor or timer is registered.
    bool HasRegistrations() const { return false; }
};

class PollerProxy {
public:
    static PollerProxy& Instance();
    Poller& GetPoller(int qos);

private:
    Poller pollers_[6];
};

}  // namespace qrun

#endif
