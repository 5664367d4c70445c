/*
 * A negative count_ is the number of waiters still owed a post; wakeups_ keeps spurious wake-ups
 * from passing.
 */
#include "semaphore_ex.h"

namespace MIVO {

void Semaphore::Wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (--count_ < 0) {
        cv_.wait(lock, [this] { return wakeups_ > 0; });
        --wakeups_;
    }
}

void Semaphore::Post()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (++count_ <= 0) {
        ++wakeups_;
        cv_.notify_one();
    }
}

}  // namespace MIVO
