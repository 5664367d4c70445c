// The accounting's one lock. A hook holds it for one table operation, so it
// is taken with one atomic exchange and given back with a plain store: a
// pthread mutex costs each hook a second atomic operation and two calls,
// which on a g_malloc/g_free pair was as much as the allocator's own work.
// A waiter spins briefly, then yields, then sleeps: the holder may be
// capturing a call stack (milliseconds) or may have been preempted.
#ifndef MIVO_MEDIA_GLIB_MEM_HOOK_LOCK_H
#define MIVO_MEDIA_GLIB_MEM_HOOK_LOCK_H

#include <sched.h>
#include <time.h>

#include <atomic>

namespace MIVO {
namespace Media {

class HookLock {
public:
    HookLock() = default;
    HookLock(const HookLock&) = delete;
    HookLock& operator=(const HookLock&) = delete;

    void lock()
    {
        if (__builtin_expect(!held_.exchange(true, std::memory_order_acquire), 1)) {
            return;
        }
        LockContended();
    }

    void unlock() { held_.store(false, std::memory_order_release); }

private:
    static constexpr int SPINS = 4;
    static constexpr int YIELDS = 64;

    __attribute__((noinline)) void LockContended()
    {
        for (int round = 0;; ++round) {
            // Read before exchanging, so that waiters do not keep taking
            // the line away from the holder.
            if (!held_.load(std::memory_order_relaxed) && !held_.exchange(true, std::memory_order_acquire)) {
                return;
            }
            if (round < SPINS) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            } else if (round < SPINS + YIELDS) {
                sched_yield();
            } else {
                struct timespec pause = {0, 20000};
                nanosleep(&pause, nullptr);
            }
        }
    }

    std::atomic<bool> held_{false};
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_GLIB_MEM_HOOK_LOCK_H
