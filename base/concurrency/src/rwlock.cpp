#include "rwlock.h"

namespace MIVO {
namespace Utils {
namespace {

constexpr int32_t WRITE_LOCKED = -1;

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
    int32_t count = lockCount_.load(std::memory_order_acquire);
    for (;;) {
        if (count == WRITE_LOCKED ||
            (preferWriters_ && waitingWriters_.load(std::memory_order_acquire) != 0)) {
            count = lockCount_.load(std::memory_order_acquire);
            continue;
        }
        // A failed exchange leaves the current count in `count`.
        if (lockCount_.compare_exchange_weak(count, count + 1)) {
            return;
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
    if (!IsWriter() || lockCount_.load(std::memory_order_acquire) != WRITE_LOCKED) {
        return;
    }
    writerThread_.store(0, std::memory_order_relaxed);
    lockCount_.store(0, std::memory_order_release);
}

}  // namespace Utils
}  // namespace MIVO
