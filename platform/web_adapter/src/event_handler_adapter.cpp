#include "event_handler_adapter_impl.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "hooks.h"
#include "log_adapter.h"

namespace MIVO {
namespace Pexa {
namespace {
constexpr int MAX_EVENTS = 32;
}

std::unique_ptr<EventHandlerAdapterImpl> EventHandlerAdapterImpl::Create()
{
    int epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, "WebAdapter", "epoll_create1 failed: %{public}d", errno);
        return nullptr;
    }
    int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        close(epollFd);
        return nullptr;
    }
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = wakeFd;
    if (epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &event) != 0) {
        close(wakeFd);
        close(epollFd);
        return nullptr;
    }
    return std::unique_ptr<EventHandlerAdapterImpl>(new EventHandlerAdapterImpl(epollFd, wakeFd));
}

EventHandlerAdapterImpl::EventHandlerAdapterImpl(int epollFd, int wakeFd) : epollFd_(epollFd), wakeFd_(wakeFd) {}

EventHandlerAdapterImpl::~EventHandlerAdapterImpl()
{
    close(wakeFd_);
    close(epollFd_);
}

bool EventHandlerAdapterImpl::AddFileDescriptorListener(
    int32_t fileDescriptor, uint32_t events, const std::shared_ptr<EventHandlerFDListenerAdapter>& listener)
{
    if (fileDescriptor < 0 || listener == nullptr || events != INPUT_EVENT || fileDescriptor == wakeFd_) {
        return false;
    }
    if (Hooks::ShouldFail("event_handler.add")) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (listeners_.count(fileDescriptor) != 0) {
        return false;
    }
    epoll_event event {};
    event.events = EPOLLIN;  // level-triggered: OnReadable repeats while readable
    event.data.fd = fileDescriptor;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fileDescriptor, &event) != 0) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, "WebAdapter", "epoll add %{public}d failed: %{public}d",
                               fileDescriptor, errno);
        return false;
    }
    listeners_[fileDescriptor] = listener;
    return true;
}

void EventHandlerAdapterImpl::RemoveFileDescriptorListener(int32_t fileDescriptor)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (listeners_.erase(fileDescriptor) != 0) {
        // The descriptor may already be closed; the map entry is what gates
        // dispatch.
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, fileDescriptor, nullptr);
    }
}

void EventHandlerAdapterImpl::Run()
{
    epoll_event events[MAX_EVENTS];
    while (!quit_.load(std::memory_order_acquire)) {
        int count = epoll_wait(epollFd_, events, MAX_EVENTS, -1);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, "WebAdapter", "epoll_wait failed: %{public}d", errno);
            return;
        }
        for (int i = 0; i < count && !quit_.load(std::memory_order_acquire); ++i) {
            int fd = events[i].data.fd;
            if (fd == wakeFd_) {
                uint64_t value = 0;
                (void)read(wakeFd_, &value, sizeof(value));
                continue;
            }
            std::shared_ptr<EventHandlerFDListenerAdapter> listener;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = listeners_.find(fd);
                if (it == listeners_.end()) {
                    continue;  // removed by an earlier callback of this batch
                }
                listener = it->second;
            }
            listener->OnReadable(fd);
        }
    }
    quit_.store(false, std::memory_order_release);
}

void EventHandlerAdapterImpl::Quit()
{
    quit_.store(true, std::memory_order_release);
    uint64_t one = 1;
    (void)write(wakeFd_, &one, sizeof(one));
}

}  // namespace Pexa
}  // namespace MIVO
