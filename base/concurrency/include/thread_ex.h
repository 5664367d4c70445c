// A detached worker thread whose subclass supplies one pass of work (Run).
//
// The owner starts it with a name, a nice value and a stack size and stops
// it with NotifyExitSync, a hand-shake that waits for the loop to end; the
// thread is never joined. An exit request is seen only between two Run
// calls: a Run that blocks must be woken by the subclass.
#ifndef MIVO_BASE_THREAD_EX_H
#define MIVO_BASE_THREAD_EX_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace MIVO {

using ThreadFunc = int (*)(void*);

// What CreatePThread starts: routine(args) on a thread named `name` (first
// 15 characters) at nice value `priority`.
struct ThreadParam {
    ThreadFunc startRoutine = nullptr;
    void* args = nullptr;
    int priority = 0;
    std::string name;

    // Entry of threads made by CreatePThread; takes ownership of the heap
    // record `t`.
    static int Proxy(const ThreadParam* t);
};

// Starts a detached thread running `para`'s routine through Proxy. `para`
// is changed (its routine and arguments are handed over). The id is stored
// through `threadId` only on success and only when it is not null.
bool CreatePThread(ThreadParam& para, size_t stackSize, pthread_t* threadId);

enum class ThreadStatus : int32_t {
    Ok = 0,
    CalledFromOwnThread = 1,
    AlreadyRunning = 2,
    CreateFailed = 3,
};

class Thread {
public:
    Thread();
    // Neither requests an exit nor waits: end the thread first.
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stack 0 keeps the platform default. AlreadyRunning while it runs.
    ThreadStatus Start(const std::string& name, int32_t priority = 0, size_t stack = 0);
    // Requests an exit and waits for the loop to end; CalledFromOwnThread
    // (without waiting) on the thread itself. Returns the status of the
    // last Start.
    ThreadStatus NotifyExitSync();
    // Requests an exit and returns at once; override to wake a blocked Run.
    virtual void NotifyExitAsync();
    // Called once on the new thread before the first Run; false skips Run.
    virtual bool ReadyToWork();

    bool IsExitPending() const;
    bool IsRunning() const;

    // The routine every Thread runs on its native thread.
    static int ThreadStart(void* args);

protected:
    // One pass of work; true asks for another.
    virtual bool Run() = 0;

private:
    // Atomic so that NotifyExitSync may compare it with the caller while a
    // Start on another thread writes it.
    std::atomic<pthread_t> thread_;
    mutable std::mutex lock_;
    std::condition_variable threadExited_;
    ThreadStatus status_ = ThreadStatus::Ok;
    bool exitPending_ = false;
    bool running_ = false;
};

}  // namespace MIVO

#endif
