#include "base/message_pump.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "base/logging.h"

namespace base {
namespace {

class EpollMessagePump : public MessagePump {
public:
    EpollMessagePump()
    {
        wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
        struct epoll_event ev {};
        ev.events = EPOLLIN;
        ev.data.fd = wake_fd_;
        if (wake_fd_ < 0 || epoll_fd_ < 0 || ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &ev) != 0) {
            LOG(FATAL) << "cannot set up the UI pump";
        }
    }
    ~EpollMessagePump() override
    {
        ::close(epoll_fd_);
        ::close(wake_fd_);
    }

    void Run(Delegate* delegate) override
    {
        int depth = ++run_depth_;
        while (quit_depth_ < depth) {
            int64_t delay = delegate->DoWork();
            if (quit_depth_ >= depth) break;
            int timeout = delay < 0 ? -1 : static_cast<int>(delay > 60000 ? 60000 : delay);
            struct epoll_event ev;
            int n = ::epoll_wait(epoll_fd_, &ev, 1, timeout);
            if (n > 0) {
                uint64_t count;
                while (::read(wake_fd_, &count, sizeof(count)) > 0) {
                }
            }
        }
        if (quit_depth_ >= depth) quit_depth_ = depth - 1;
        --run_depth_;
    }

    void Quit() override
    {
        if (run_depth_ > 0) quit_depth_ = run_depth_;
    }

    void ScheduleWork() override
    {
        uint64_t one = 1;
        ssize_t ignored = ::write(wake_fd_, &one, sizeof(one));
        (void)ignored;
    }

private:
    int wake_fd_ = -1;
    int epoll_fd_ = -1;
    int run_depth_ = 0;
    int quit_depth_ = 0;
};

}  // namespace

std::unique_ptr<MessagePump> CreateDefaultMessagePump()
{
    return std::make_unique<EpollMessagePump>();
}

}  // namespace base
