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

thread_local std::weak_ptr<EventLoop> t_loop;

std::shared_ptr<EventLoop> MakeLoop()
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
    auto loop = std::make_shared<EventLoop>(epollFd, wakeFd);
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = wakeFd;
    if (epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &event) != 0) {
        return nullptr;
    }
    return loop;
}
}  // namespace

EventLoop::~EventLoop()
{
    close(wakeFd);
    close(epollFd);
}

std::unique_ptr<EventHandlerAdapterImpl> EventHandlerAdapterImpl::Create()
{
    std::shared_ptr<EventLoop> loop = t_loop.lock();
    if (!loop) {
        loop = MakeLoop();
        if (!loop) {
            return nullptr;
        }
        t_loop = loop;
    }
    return std::unique_ptr<EventHandlerAdapterImpl>(new EventHandlerAdapterImpl(std::move(loop)));
}

EventHandlerAdapterImpl::EventHandlerAdapterImpl(std::shared_ptr<EventLoop> loop) : loop_(std::move(loop)) {}

EventHandlerAdapterImpl::~EventHandlerAdapterImpl() = default;

bool EventHandlerAdapterImpl::AddFileDescriptorListener(
    int32_t fileDescriptor, uint32_t events, const std::shared_ptr<EventHandlerFDListenerAdapter>& listener)
{
    if (fileDescriptor < 0 || listener == nullptr || events != INPUT_EVENT || fileDescriptor == loop_->wakeFd) {
        return false;
    }
    if (Hooks::ShouldFail("event_handler.add")) {
        return false;
    }
    std::lock_guard<std::mutex> lock(loop_->mutex);
    if (loop_->listeners.count(fileDescriptor) != 0) {
        return false;
    }
    epoll_event event {};
    event.events = EPOLLIN;  // level-triggered: OnReadable repeats while readable
    event.data.fd = fileDescriptor;
    if (epoll_ctl(loop_->epollFd, EPOLL_CTL_ADD, fileDescriptor, &event) != 0) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, "WebAdapter", "epoll add %{public}d failed: %{public}d",
                               fileDescriptor, errno);
        return false;
    }
    loop_->listeners[fileDescriptor] = listener;
    return true;
}

void EventHandlerAdapterImpl::RemoveFileDescriptorListener(int32_t fileDescriptor)
{
    std::lock_guard<std::mutex> lock(loop_->mutex);
    if (loop_->listeners.erase(fileDescriptor) != 0) {
        // The descriptor may already be closed; the map entry is what gates
        // dispatch.
        epoll_ctl(loop_->epollFd, EPOLL_CTL_DEL, fileDescriptor, nullptr);
    }
}

void EventHandlerAdapterImpl::Run()
{
    epoll_event events[MAX_EVENTS];
    while (!loop_->quit.load(std::memory_order_acquire)) {
        int count = epoll_wait(loop_->epollFd, events, MAX_EVENTS, -1);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, "WebAdapter", "epoll_wait failed: %{public}d", errno);
            return;
        }
        for (int i = 0; i < count && !loop_->quit.load(std::memory_order_acquire); ++i) {
            int fd = events[i].data.fd;
            if (fd == loop_->wakeFd) {
                uint64_t value = 0;
                (void)read(loop_->wakeFd, &value, sizeof(value));
                continue;
            }
            std::shared_ptr<EventHandlerFDListenerAdapter> listener;
            {
                std::lock_guard<std::mutex> lock(loop_->mutex);
                auto it = loop_->listeners.find(fd);
                if (it == loop_->listeners.end()) {
                    continue;  // removed by an earlier callback of this batch
                }
                listener = it->second;
            }
            listener->OnReadable(fd);
        }
    }
    loop_->quit.store(false, std::memory_order_release);
}

void EventHandlerAdapterImpl::Quit()
{
    loop_->quit.store(true, std::memory_order_release);
    uint64_t one = 1;
    (void)write(loop_->wakeFd, &one, sizeof(one));
}

}  // namespace Pexa
}  // namespace MIVO
