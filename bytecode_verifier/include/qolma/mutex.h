#ifndef QOLMA_MUTEX_H
#define QOLMA_MUTEX_H

#include <atomic>
#include <cstdint>

namespace qolma::os::unix::memory::futex {

// A mutex on the futex system call. Bit 0 of state_and_waiters_ is the held
// bit; every registered waiter adds 2.
struct fmutex {
    std::atomic<int32_t> state_and_waiters_;
    int32_t owner_tid_;
    int32_t lock_count_;
    bool recursive_;
};

void MutexInit(fmutex* m);
// True when the caller now holds m; false only for a try-lock of a held mutex.
bool MutexLock(fmutex* m, bool trylock);
// REQUIRES: the caller holds m (otherwise a fatal report).
void MutexUnlock(fmutex* m);
// REQUIRES: m is free and has no waiters (otherwise a fatal report).
void MutexDestroy(fmutex* m);
// Bounded spin; true when the held bit cleared during it.
bool WaitBrieflyFor(std::atomic<int32_t>* state);

// Set when a deadlock was detected; makes MutexDestroy skip its checks.
extern std::atomic<bool> g_deadlock_flag;

class Mutex {
public:
    Mutex() { MutexInit(&mutex_); }
    ~Mutex() { MutexDestroy(&mutex_); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { MutexLock(&mutex_, false); }
    bool TryLock() { return MutexLock(&mutex_, true); }
    void Unlock() { MutexUnlock(&mutex_); }

private:
    fmutex mutex_;
};

}  // namespace qolma::os::unix::memory::futex

namespace qolma::os::memory {
using Mutex = unix::memory::futex::Mutex;
}  // namespace qolma::os::memory

#endif  // QOLMA_MUTEX_H
