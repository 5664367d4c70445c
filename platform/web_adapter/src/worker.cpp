/*
 * Runs queued tasks on a named thread and watches a file for changes on another. Each thread loop
 * owns a share of its state, the queue or the watch, so the owning object may be destroyed from
 * inside a callback while the loop finishes. Ending works by a mark the loop checks: a flag under
 * the queue's mutex, or an eventfd polled beside inotify.
 */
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

// queue_ has to be ready before thread_ starts, which the order of the members guarantees.
TaskThread::TaskThread(std::string name)
    : queue_(std::make_shared<Queue>()), thread_(&TaskThread::Loop, queue_, std::move(name))
{
}

TaskThread::~TaskThread()
{
    {
        std::lock_guard<std::mutex> lock(queue_->mutex);
        // Set under the mutex so that the loop cannot miss it between testing its condition and
        // going to sleep.
        queue_->stop = true;
    }
    queue_->wake.notify_all();
    // A thread cannot join itself, so it is detached when a task destroys its own TaskThread.
    if (IsCurrent()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void TaskThread::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(queue_->mutex);
        queue_->tasks.push_back(std::move(task));
    }
    queue_->wake.notify_one();
}

void TaskThread::Flush()
{
    // Shared because the task may still be unlocking the mutex when Flush wakes and returns.
    // finished can be a plain local: Flush does not return before it is set.
    auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    bool finished = false;
    Post([done, &finished] {
        std::lock_guard<std::mutex> lock(done->first);
        finished = true;
        done->second.notify_all();
    });
    std::unique_lock<std::mutex> lock(done->first);
    done->second.wait(lock, [&] { return finished; });
}

void TaskThread::Loop(std::shared_ptr<Queue> queue, std::string name)
{
    // Linux limits thread names to 15 characters plus the NUL; a longer one would be refused, not
    // cut.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(queue->mutex);
            queue->wake.wait(lock, [&] { return queue->stop || !queue->tasks.empty(); });
            // An empty queue here means stop is set. Tasks still queued at stop are run first.
            if (queue->tasks.empty()) {
                return;
            }
            task = std::move(queue->tasks.front());
            queue->tasks.pop_front();
        }
        // Run without the lock, so a task may itself call Post.
        task();
    }
}

FileWatcher::Watch::~Watch()
{
    // Runs when the last owner lets go, so the descriptors stay open as long as the loop may poll
    // them.
    if (inotifyFd >= 0) {
        close(inotifyFd);
    }
    if (stopFd >= 0) {
        close(stopFd);
    }
}

FileWatcher::FileWatcher(std::string path, std::function<void()> onChange) : watch_(std::make_shared<Watch>())
{
    watch_->path = std::move(path);
    watch_->onChange = std::move(onChange);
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
    std::string directory = FileUtil::DirName(watch_->path);
    // Non-blocking, because Loop reads until nothing is left and would otherwise hang there
    // without seeing stopFd.
    watch_->inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    watch_->stopFd = eventfd(0, EFD_CLOEXEC);
    if (watch_->inotifyFd < 0 || watch_->stopFd < 0 || directory.empty() ||
        inotify_add_watch(watch_->inotifyFd, directory.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB) < 0) {
        return false;
    }
    thread_ = std::thread(&FileWatcher::Loop, watch_);
    return true;
}

void FileWatcher::Stop()
{
    if (!thread_.joinable()) {
        return;
    }
    // An eventfd takes 8-byte writes. The loop never reads the count back, so the descriptor stays
    // readable and the stop cannot be missed.
    uint64_t one = 1;
    (void)write(watch_->stopFd, &one, sizeof(one));
    if (std::this_thread::get_id() == thread_.get_id()) {
        thread_.detach();  // the loop sees the stop mark once onChange returns
    } else {
        thread_.join();
    }
}

void FileWatcher::Loop(std::shared_ptr<Watch> watch)
{
    pthread_setname_np(pthread_self(), "web_file_watch");
    // For "/data/a.txt" this gives "a.txt". Without a slash, npos + 1 wraps to 0 and the whole
    // path is the name.
    std::string name = watch->path.substr(watch->path.find_last_of('/') + 1);
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{watch->inotifyFd, POLLIN, 0}, {watch->stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Looked at before the inotify events, so changes still pending at a stop are not
        // reported.
        if (fds[1].revents != 0) {
            return;
        }
        bool changed = false;
        for (;;) {
            ssize_t got = read(watch->inotifyFd, buffer, sizeof(buffer));
            if (got <= 0) {
                break;
            }
            for (char* at = buffer; at < buffer + got;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                // The name is padded with NULs up to len, and the comparison ends at the first
                // one. Events for other files in the directory are skipped.
                if (event->len > 0 && name == event->name) {
                    changed = true;
                }
                // Records vary in length: a 16-byte header with a name field of 16 bytes advances
                // by 32.
                at += sizeof(inotify_event) + event->len;
            }
        }
        // Called once for all the events drained in this round, however many there were.
        if (changed) {
            watch->onChange();
        }
    }
}

}  // namespace Pexa
}  // namespace MIVO
