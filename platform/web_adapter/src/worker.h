// The threads adapters call back on: a task thread with a queue, and a
// file watcher (inotify on the file's directory, so edits by rename are
// seen too).
#ifndef MIVO_PEXA_SRC_WORKER_H
#define MIVO_PEXA_SRC_WORKER_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace MIVO {
namespace Pexa {

class TaskThread {
public:
    explicit TaskThread(std::string name);
    // Runs the tasks already posted, then joins.
    ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;
    void Post(std::function<void()> task);
    // Blocks until every task posted before it has run (not from the thread).
    void Flush();
    bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Loop();
    const std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stop_ = false;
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
    void Loop();
    const std::string path_;
    const std::function<void()> onChange_;
    int inotifyFd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif
