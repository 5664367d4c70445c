/*
 * Starts detached pthreads that set their own priority and name, and builds on them a restartable
 * worker that repeats Run until it returns false or an exit is requested. Start sends the object
 * through CreatePThread and ThreadParam::Proxy to ThreadStart, where the loop runs. Nothing joins
 * a detached thread, so NotifyExitSync waits on threadExited_ until running_ falls. lock_ guards
 * running_, exitPending_ and status_, while thread_ is atomic and is also used without it.
 */
#include "thread_ex.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>

namespace MIVO {
namespace {

const pthread_t INVALID_PTHREAD_T = static_cast<pthread_t>(-1);
// Linux keeps 16 bytes for a thread name, the terminating zero included.
constexpr size_t MAX_THREAD_NAME_LEN = 15;

}  // namespace

int ThreadParam::Proxy(const ThreadParam* t)
{
    if (t == nullptr) {
        return -1;
    }
    // Everything is copied out first, so that the record is freed before the routine, which may
    // run for as long as the thread lives.
    ThreadFunc routine = t->startRoutine;
    void* args = t->args;
    int priority = t->priority;
    std::string name = t->name;
    delete t;

    // On Linux a zero id means the calling thread here, so the new thread has to make this call
    // itself.
    setpriority(PRIO_PROCESS, 0, priority);
    if (!name.empty()) {
        std::string shortName = name.substr(0, MAX_THREAD_NAME_LEN);
        prctl(PR_SET_NAME, shortName.c_str(), 0, 0, 0);
    }
    return routine(args);
}

namespace {

void* ProxyEntry(void* record)
{
    ThreadParam::Proxy(static_cast<const ThreadParam*>(record));
    return nullptr;
}

}  // namespace

bool CreatePThread(ThreadParam& para, size_t stackSize, pthread_t* threadId)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
        pthread_attr_setstacksize(&attr, stackSize);
    }

    auto* record = new ThreadParam;
    record->startRoutine = para.startRoutine;
    record->args = para.args;
    record->priority = para.priority;
    record->name = para.name;
    para.startRoutine = reinterpret_cast<ThreadFunc>(&ThreadParam::Proxy);
    para.args = record;

    errno = 0;
    pthread_t thread;
    int result = pthread_create(&thread, &attr, ProxyEntry, record);
    pthread_attr_destroy(&attr);
    // Once created, the thread owns the record and may already have deleted it, so para must not
    // keep a pointer to it.
    para.args = nullptr;

    if (result != 0) {
        delete record;  // no thread will take it
        return false;
    }
    if (threadId != nullptr) {
        *threadId = thread;
    }
    return true;
}

Thread::Thread() : thread_(INVALID_PTHREAD_T) {}

Thread::~Thread() = default;

ThreadStatus Thread::Start(const std::string& name, int32_t priority, size_t stack)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (running_) {
        return ThreadStatus::AlreadyRunning;
    }
    status_ = ThreadStatus::Ok;
    exitPending_ = false;
    thread_.store(INVALID_PTHREAD_T);
    running_ = true;

    ThreadParam para;
    para.startRoutine = ThreadStart;
    para.args = this;
    para.priority = priority;
    para.name = name;
    pthread_t handle = INVALID_PTHREAD_T;
    // The new thread cannot finish its loop before we release the lock, so
    // storing its handle afterwards cannot overwrite the loop's reset.
    if (!CreatePThread(para, stack, &handle)) {
        status_ = ThreadStatus::CreateFailed;
        running_ = false;
        thread_.store(INVALID_PTHREAD_T);
        return ThreadStatus::CreateFailed;
    }
    thread_.store(handle);
    return ThreadStatus::Ok;
}

int Thread::ThreadStart(void* args)
{
    auto* self = static_cast<Thread*>(args);
    // Known before ReadyToWork runs, whenever Start gets to store it.
    self->thread_.store(pthread_self());
    // Deferred, because ReadyToWork and Run are called without the lock and may themselves use
    // IsExitPending or NotifyExitAsync, which take it.
    std::unique_lock<std::mutex> lock(self->lock_, std::defer_lock);
    if (self->ReadyToWork()) {
        lock.lock();
        while (!self->exitPending_) {
            lock.unlock();
            bool again = self->Run();
            lock.lock();
            if (!again) {
                break;
            }
        }
    } else {
        lock.lock();
    }
    // The state changes and the notify share one hold of lock_, so NotifyExitSync cannot test
    // running_ in between and sleep through the signal.
    self->exitPending_ = true;
    self->running_ = false;
    self->thread_.store(INVALID_PTHREAD_T);
    self->threadExited_.notify_all();
    return 0;
}

ThreadStatus Thread::NotifyExitSync()
{
    // A thread waiting for its own end would wait forever.
    if (pthread_equal(thread_.load(), pthread_self()) != 0) {
        return ThreadStatus::CalledFromOwnThread;
    }
    std::unique_lock<std::mutex> lock(lock_);
    exitPending_ = true;
    threadExited_.wait(lock, [this] { return !running_; });
    exitPending_ = false;
    return status_;
}

void Thread::NotifyExitAsync()
{
    std::lock_guard<std::mutex> lock(lock_);
    exitPending_ = true;
}

bool Thread::ReadyToWork()
{
    return true;
}

bool Thread::IsExitPending() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return exitPending_;
}

bool Thread::IsRunning() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return running_;
}

}  // namespace MIVO
