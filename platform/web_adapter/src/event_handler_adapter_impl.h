#ifndef MIVO_PEXA_SRC_EVENT_HANDLER_ADAPTER_IMPL_H
#define MIVO_PEXA_SRC_EVENT_HANDLER_ADAPTER_IMPL_H

#include <atomic>
#include <map>
#include <mutex>

#include "event_handler_adapter.h"

namespace MIVO {
namespace Pexa {

// A level-triggered epoll loop with an eventfd for Quit. Adapters made on
// one thread share that thread's loop (as the platform's handlers share the
// thread's event runner): any of them may run it, and all see the
// descriptors the others added.
struct EventLoop;

class EventHandlerAdapterImpl : public EventHandlerAdapter {
public:
    static std::unique_ptr<EventHandlerAdapterImpl> Create();
    ~EventHandlerAdapterImpl() override;
    EventHandlerAdapterImpl(const EventHandlerAdapterImpl&) = delete;
    EventHandlerAdapterImpl& operator=(const EventHandlerAdapterImpl&) = delete;
    bool AddFileDescriptorListener(int32_t fileDescriptor, uint32_t events,
                                   const std::shared_ptr<EventHandlerFDListenerAdapter>& listener) override;
    void RemoveFileDescriptorListener(int32_t fileDescriptor) override;
    void Run() override;
    void Quit() override;

private:
    explicit EventHandlerAdapterImpl(std::shared_ptr<EventLoop> loop);
    std::shared_ptr<EventLoop> loop_;
};

struct EventLoop {
    EventLoop(int epollFd, int wakeFd) : epollFd(epollFd), wakeFd(wakeFd) {}
    ~EventLoop();
    const int epollFd;
    const int wakeFd;
    std::atomic<bool> quit {false};
    std::mutex mutex;
    std::map<int32_t, std::shared_ptr<EventHandlerFDListenerAdapter>> listeners;
};

}  // namespace Pexa
}  // namespace MIVO

#endif
