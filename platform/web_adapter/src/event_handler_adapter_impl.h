#ifndef MIVO_PEXA_SRC_EVENT_HANDLER_ADAPTER_IMPL_H
#define MIVO_PEXA_SRC_EVENT_HANDLER_ADAPTER_IMPL_H

#include <atomic>
#include <map>
#include <mutex>

#include "event_handler_adapter.h"

namespace MIVO {
namespace Pexa {

// A level-triggered epoll loop with an eventfd for Quit.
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
    EventHandlerAdapterImpl(int epollFd, int wakeFd);
    const int epollFd_;
    const int wakeFd_;
    std::atomic<bool> quit_ {false};
    std::mutex mutex_;
    std::map<int32_t, std::shared_ptr<EventHandlerFDListenerAdapter>> listeners_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif
