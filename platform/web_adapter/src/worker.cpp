#include "worker.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_util.h"

namespace MIVO {
namespace Pexa {

TaskThread::TaskThread(std::string name) : name_(std::move(name)), thread_(&TaskThread::Loop, this) {}

TaskThread::~TaskThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        if (IsCurrent()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

void TaskThread::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void TaskThread::Flush()
{
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    Post([&] {
        std::lock_guard<std::mutex> lock(doneMutex);
        done = true;
        doneWake.notify_all();
    });
    std::unique_lock<std::mutex> lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
}

void TaskThread::Loop()
{
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

FileWatcher::FileWatcher(std::string path, std::function<void()> onChange)
    : path_(std::move(path)), onChange_(std::move(onChange))
{
}

FileWatcher::~FileWatcher()
{
    Stop();
}

bool FileWatcher::Start()
{
    if (thread_.joinable()) {
        return true;
    }
    std::string directory = FileUtil::DirName(path_);
    inotifyFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (inotifyFd_ < 0 || stopFd_ < 0 || directory.empty() ||
        inotify_add_watch(inotifyFd_, directory.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB) < 0) {
        if (inotifyFd_ >= 0) {
            close(inotifyFd_);
        }
        if (stopFd_ >= 0) {
            close(stopFd_);
        }
        inotifyFd_ = stopFd_ = -1;
        return false;
    }
    thread_ = std::thread(&FileWatcher::Loop, this);
    return true;
}

void FileWatcher::Stop()
{
    if (!thread_.joinable()) {
        return;
    }
    uint64_t one = 1;
    (void)write(stopFd_, &one, sizeof(one));
    if (std::this_thread::get_id() == thread_.get_id()) {
        thread_.detach();  // the loop sees the stop mark and leaves
        return;
    }
    thread_.join();
    close(inotifyFd_);
    close(stopFd_);
    inotifyFd_ = stopFd_ = -1;
}

void FileWatcher::Loop()
{
    pthread_setname_np(pthread_self(), "web_file_watch");
    std::string name = path_.substr(path_.find_last_of('/') + 1);
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        bool changed = false;
        for (;;) {
            ssize_t got = read(inotifyFd_, buffer, sizeof(buffer));
            if (got <= 0) {
                break;
            }
            for (char* at = buffer; at < buffer + got;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                if (event->len > 0 && name == event->name) {
                    changed = true;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        if (changed) {
            onChange_();
        }
    }
}

}  // namespace Pexa
}  // namespace MIVO
