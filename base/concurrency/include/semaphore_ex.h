// Counting semaphore: a positive count is the permits left, a negative one
// minus the number of waiters.
#ifndef MIVO_BASE_SEMAPHORE_EX_H
#define MIVO_BASE_SEMAPHORE_EX_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace MIVO {

class Semaphore {
public:
    explicit Semaphore(int value = 1) : count_(value) {}

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Takes a permit, waiting for a Post when there is none.
    void Wait();
    // Returns a permit, waking one waiter if there is one.
    void Post();

private:
    int count_;
    // Posts addressed to waiters not yet woken: a waiter leaves only by
    // taking one, so spurious wake-ups change nothing.
    int wakeups_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
};

}  // namespace MIVO

#endif
