// The threads adapters call back on: a task thread with a queue, and a
// file watcher (inotify on the file's directory, so edits by rename are
// seen too).
#ifndef MIVO_PEXA_SRC_WORKER_H
#define MIVO_PEXA_SRC_WORKER_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace MIVO {
namespace Pexa {

class TaskThread {
public:
    explicit TaskThread(std::string name);
    // Runs the tasks already posted, then joins. Destroyed from a task of
    // its own, it lets the thread finish that task and leave by itself.
    ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;
    void Post(std::function<void()> task);
    // Blocks until every task posted before it has run (not from the thread).
    void Flush();
    bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    // Shared with the thread, so that it outlives a destructor run by one
    // of its own tasks.
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        bool stop = false;
    };
    static void Loop(std::shared_ptr<Queue> queue, std::string name);
    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

class FileWatcher {
public:
    // onChange runs on the watcher's thread after each change of the file
    // (created, written, replaced, removed).
    FileWatcher(std::string path, std::function<void()> onChange);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;
    // False when the directory cannot be watched.
    bool Start();
    // No onChange starts once it returns (unless called from onChange).
    void Stop();

private:
    // Shared with the thread for the same reason as TaskThread's queue.
    struct Watch {
        ~Watch();
        std::string path;
        std::function<void()> onChange;
        int inotifyFd = -1;
        int stopFd = -1;
    };
    static void Loop(std::shared_ptr<Watch> watch);
    std::shared_ptr<Watch> watch_;
    std::thread thread_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif
