// Lock and WaitableEvent, the kit's names over the standard primitives.
#ifndef ENGINE_KIT_BASE_SYNCHRONIZATION_H
#define ENGINE_KIT_BASE_SYNCHRONIZATION_H

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/time.h"

namespace base {

class Lock {
public:
    Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void Acquire() { mutex_.lock(); }
    void Release() { mutex_.unlock(); }
    bool Try() { return mutex_.try_lock(); }

private:
    friend class AutoLock;
    std::mutex mutex_;
};

class AutoLock {
public:
    explicit AutoLock(Lock& lock) : guard_(lock.mutex_) {}
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

private:
    std::lock_guard<std::mutex> guard_;
};

// A lock shared by reference between the objects it guards (the GPU
// service's DrDc lock); shared_ptr keeps it alive for its last holder.
class RefCountedLock {
public:
    RefCountedLock() = default;
    RefCountedLock(const RefCountedLock&) = delete;
    RefCountedLock& operator=(const RefCountedLock&) = delete;
    Lock& GetDrDcLockWithoutCheck() { return lock_; }

private:
    Lock lock_;
};

class WaitableEvent {
public:
    enum class ResetPolicy { MANUAL, AUTOMATIC };
    enum class InitialState { NOT_SIGNALED, SIGNALED };

    explicit WaitableEvent(ResetPolicy reset = ResetPolicy::MANUAL,
                           InitialState initial = InitialState::NOT_SIGNALED)
        : automatic_(reset == ResetPolicy::AUTOMATIC), signaled_(initial == InitialState::SIGNALED)
    {
    }
    WaitableEvent(const WaitableEvent&) = delete;
    WaitableEvent& operator=(const WaitableEvent&) = delete;

    void Signal()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signaled_ = true;
        if (automatic_) cv_.notify_one(); else cv_.notify_all();
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signaled_ = false;
    }
    bool IsSignaled()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool was = signaled_;
        if (automatic_) signaled_ = false;
        return was;
    }
    void Wait() { TimedWait(TimeDelta::Max()); }
    // Returns whether the event was signalled within the time; an infinite
    // time waits for ever.
    bool TimedWait(TimeDelta wait)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wait.is_inf() && wait > TimeDelta()) {
            cv_.wait(lock, [this] { return signaled_; });
        } else if (!cv_.wait_for(lock, std::chrono::microseconds(wait.InMicroseconds() > 0 ? wait.InMicroseconds() : 0),
                                 [this] { return signaled_; })) {
            return false;
        }
        if (automatic_) signaled_ = false;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool automatic_;
    bool signaled_;
};

}  // namespace base

#endif
