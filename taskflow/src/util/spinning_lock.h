// A mutex taken with a short spin first, for locks held only briefly.
#ifndef QRUN_UTIL_SPINNING_LOCK_H
#define QRUN_UTIL_SPINNING_LOCK_H

#include <mutex>

namespace qrun {

// One step of a spin-wait: lets the sibling hyper-thread run.
inline void CpuRelax()
{
#if defined(__x86_64__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

// Locks a mutex held for a few list or queue operations at a time, which
// many threads meet on (the sleep control, the coroutine stack pool):
// retrying a short while before blocking, as sleeping in the kernel costs
// both sides far more than the wait.
inline void LockSpinning(std::mutex& mutex)
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (mutex.try_lock()) {
            return;
        }
        for (int i = 0; i < 8; ++i) {
            CpuRelax();
        }
    }
    mutex.lock();
}

class SpinningGuard {
public:
    explicit SpinningGuard(std::mutex& mutex) : mutex_(mutex) { LockSpinning(mutex_); }
    ~SpinningGuard() { mutex_.unlock(); }
    SpinningGuard(const SpinningGuard&) = delete;
    SpinningGuard& operator=(const SpinningGuard&) = delete;

private:
    std::mutex& mutex_;
};

}  // namespace qrun

#endif
