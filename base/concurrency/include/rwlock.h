// Spinning reader-writer lock for very short critical sections.
//
// The writer may take read locks (not counted) and the write lock again
// (one UnLockWrite releases it). With writer priority, readers arriving
// while a writer waits hold back. Waiting burns CPU: no yield, no futex.
// Limits: read locks are not re-entrant under writer priority, a reader
// must not ask for the write lock, and a lock is released by its taker.
#ifndef MIVO_BASE_RWLOCK_H
#define MIVO_BASE_RWLOCK_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace MIVO {
namespace Utils {

class RWLock {
public:
    explicit RWLock(bool preferWriters = true);
    virtual ~RWLock() = default;

    RWLock(const RWLock&) = delete;
    RWLock& operator=(const RWLock&) = delete;

    void LockRead();
    void UnLockRead();
    void LockWrite();
    void UnLockWrite();

private:
    bool IsWriter() const;

    bool preferWriters_;
    std::atomic<pthread_t> writerThread_;
    // Every reader writes the count; the fields readers only read sit on
    // other cache lines, so that they stay in each reader's cache.
    alignas(64) std::atomic<int32_t> lockCount_;
    alignas(64) std::atomic<int32_t> waitingWriters_;
};

// Scoped holders.
class UniqueWriteGuard {
public:
    explicit UniqueWriteGuard(RWLock& lock) : lock_(lock) { lock_.LockWrite(); }
    ~UniqueWriteGuard() { lock_.UnLockWrite(); }
    UniqueWriteGuard(const UniqueWriteGuard&) = delete;
    UniqueWriteGuard& operator=(const UniqueWriteGuard&) = delete;

private:
    RWLock& lock_;
};

class UniqueReadGuard {
public:
    explicit UniqueReadGuard(RWLock& lock) : lock_(lock) { lock_.LockRead(); }
    ~UniqueReadGuard() { lock_.UnLockRead(); }
    UniqueReadGuard(const UniqueReadGuard&) = delete;
    UniqueReadGuard& operator=(const UniqueReadGuard&) = delete;

private:
    RWLock& lock_;
};

}  // namespace Utils
}  // namespace MIVO

#endif
