// Futex lock word: 0 free, 1 held, 2 held with waiters.
#ifndef QRUN_UTIL_FAST_MUTEX_H
#define QRUN_UTIL_FAST_MUTEX_H

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace qrun {

class fast_mutex {
public:
    fast_mutex() = default;
    fast_mutex(const fast_mutex&) = delete;
    fast_mutex& operator=(const fast_mutex&) = delete;

    void lock()
    {
        // Short critical sections: spin a little before sleeping.
        for (int i = 0; i < 128; ++i) {
            int expected = 0;
            if (word_.load(std::memory_order_relaxed) == 0 &&
                word_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
                return;
            }
#if defined(__x86_64__)
            __builtin_ia32_pause();
#endif
        }
        // Announce a waiter, then sleep until the holder hands over.
        while (word_.exchange(2, std::memory_order_acquire) != 0) {
            syscall(SYS_futex, reinterpret_cast<int*>(&word_), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
        }
    }

    bool try_lock()
    {
        int expected = 0;
        return word_.compare_exchange_strong(expected, 1, std::memory_order_acquire);
    }

    // A hint only: true while some thread holds the lock.
    bool is_locked() const { return word_.load(std::memory_order_relaxed) != 0; }

    void unlock()
    {
        if (word_.exchange(0, std::memory_order_release) == 2) {
            syscall(SYS_futex, reinterpret_cast<int*>(&word_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        }
    }

private:
    std::atomic<int> word_{0};
};
static_assert(sizeof(std::atomic<int>) == sizeof(int), "futex word is a plain int");

}  // namespace qrun

#endif
