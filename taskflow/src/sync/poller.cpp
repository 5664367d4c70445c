#include "sync/poller.h"

#include <cerrno>

#include "sched/scheduler.h"

namespace qrun {

int Poller::AddFdEvent(uint32_t events, int fd, void* data, FdCallback cb)
{
    (void)events;
    (void)fd;
    (void)data;
    (void)cb;
    return -1;
}

int Poller::DelFdEvent(int fd)
{
    (void)fd;
    return -1;
}

void Poller::WakeUp() {}

int Poller::RegisterTimer(uint64_t timeout, void* data, TimerCallback cb)
{
    (void)timeout;
    (void)data;
    (void)cb;
    return -1;
}

int Poller::DeregisterTimer(int handle)
{
    (void)handle;
    return -1;
}

int Poller::GetTimerStatus(int handle)
{
    (void)handle;
    return -1;
}

PollerRet Poller::PollOnce(int timeout)
{
    (void)timeout;
    return RET_NULL;
}

PollerProxy& PollerProxy::Instance()
{
    static PollerProxy proxy;
    return proxy;
}

Poller& PollerProxy::GetPoller(int qos)
{
    int index = QoSInside(qos);
    return pollers_[index < 0 ? qrun_qos_default : index];
}

}  // namespace qrun
