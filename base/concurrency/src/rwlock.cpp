#include "rwlock.h"

namespace MIVO {
namespace Utils {
namespace {

// Write-held marks the count this far below zero, so that a reader's
// optimistic increment (undone at once) never makes it look free.
constexpr int32_t WRITE_LOCKED = INT32_MIN / 2;

}  // namespace

RWLock::RWLock(bool preferWriters)
    : preferWriters_(preferWriters), writerThread_(0), lockCount_(0), waitingWriters_(0)
{
}

bool RWLock::IsWriter() const
{
    pthread_t writer = writerThread_.load(std::memory_order_relaxed);
    // pthread_equal of a zero id is not defined; zero means no writer.
    return writer != 0 && pthread_equal(writer, pthread_self()) != 0;
}

void RWLock::LockRead()
{
    if (IsWriter()) {
        return;
    }
    for (;;) {
        // An increment cannot fail, unlike an exchange that readers arriving
        // together keep spoiling for each other; one that finds the lock
        // write-held is taken back.
        if (!preferWriters_ || waitingWriters_.load(std::memory_order_acquire) == 0) {
            if (lockCount_.fetch_add(1) >= 0) {
                return;
            }
            lockCount_.fetch_sub(1);  // a writer came first
        }
        while (lockCount_.load(std::memory_order_acquire) < 0 ||
               (preferWriters_ && waitingWriters_.load(std::memory_order_acquire) != 0)) {
        }
    }
}

void RWLock::UnLockRead()
{
    if (!IsWriter()) {
        lockCount_.fetch_sub(1);
    }
}

void RWLock::LockWrite()
{
    if (IsWriter()) {
        return;
    }
    waitingWriters_.fetch_add(1);
    int32_t expected = 0;
    while (!lockCount_.compare_exchange_weak(expected, WRITE_LOCKED)) {
        expected = 0;
    }
    waitingWriters_.fetch_sub(1);
    writerThread_.store(pthread_self(), std::memory_order_relaxed);
}

void RWLock::UnLockWrite()
{
    if (!IsWriter() || lockCount_.load(std::memory_order_acquire) >= 0) {
        return;
    }
    writerThread_.store(0, std::memory_order_relaxed);
    // Added back rather than stored: a reader's optimistic increment may be
    // in the count, to be undone by that reader.
    lockCount_.fetch_add(-WRITE_LOCKED, std::memory_order_release);
}

}  // namespace Utils
}  // namespace MIVO
