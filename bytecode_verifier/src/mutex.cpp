/*
 * Implements a mutex, optionally recursive, on one atomic word and the Linux futex call. Bit 0 of
 * the word says the lock is held and the bits above count sleeping waiters, so a held lock with
 * two waiters reads 1 + 2 * 2 = 5. Locking tries a compare-and-swap, then spins briefly, then
 * sleeps; unlocking clears bit 0 and wakes one sleeper if the count is not zero. The owner id and
 * lock count are plain bookkeeping written only by the holder once the mutex is initialised.
 */
#include "qolma/mutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "qolma/logger.h"
#include "qolma/os.h"

namespace qolma::os::unix::memory::futex {

std::atomic<bool> g_deadlock_flag {false};

namespace {

thread_local int32_t current_tid = 0;

constexpr int32_t HELD_MASK = 1;
constexpr int32_t WAITER_INCREMENT = 2;
constexpr int SPIN_ROUNDS = 50;
constexpr int SPIN_STEP = 10;
constexpr int SPIN_STEP_LIMIT = 10;

int32_t ThreadId()
{
    // Zero means not fetched yet, which saves a system call on later locks. The same value in
    // owner_tid_ means no owner.
    if (current_tid == 0) {
        current_tid = os::thread::GetCurrentThreadId();
    }
    return current_tid;
}

long Futex(std::atomic<int32_t>* word, int operation, int32_t value)
{
    return ::syscall(SYS_futex, reinterpret_cast<int32_t*>(word), operation | FUTEX_PRIVATE_FLAG, value,
                     static_cast<const struct timespec*>(nullptr), nullptr, 0);
}

}  // namespace

void MutexInit(fmutex* m)
{
    m->owner_tid_ = 0;
    m->lock_count_ = 0;
    m->recursive_ = false;
    m->state_and_waiters_.store(0, std::memory_order_release);
}

// Spins for 10, 20 and so on up to 100 steps per round, then stays at 100. True only means the
// lock looked free; the caller must still win the compare-and-swap.
bool WaitBrieflyFor(std::atomic<int32_t>* state)
{
    for (int round = 1; round <= SPIN_ROUNDS; ++round) {
        // volatile keeps the compiler from removing the delay loop.
        volatile int counter = 0;
        int steps = SPIN_STEP * (round < SPIN_STEP_LIMIT ? round : SPIN_STEP_LIMIT);
        for (int i = 0; i < steps; ++i) {
            counter = counter + 1;
        }
        if ((state->load(std::memory_order_relaxed) & HELD_MASK) == 0) {
            return true;
        }
    }
    return false;
}

bool MutexLock(fmutex* m, bool trylock)
{
    int32_t tid = ThreadId();
    if (!(m->recursive_ && m->owner_tid_ == tid)) {
        while (true) {
            int32_t state = m->state_and_waiters_.load(std::memory_order_relaxed);
            if ((state & HELD_MASK) == 0) {
                if (m->state_and_waiters_.compare_exchange_weak(state, state | HELD_MASK, std::memory_order_acquire,
                                                                std::memory_order_relaxed)) {
                    break;
                }
                continue;
            }
            if (trylock) {
                return false;
            }
            if (WaitBrieflyFor(&m->state_and_waiters_)) {
                continue;
            }
            // Registering before sleeping lets the unlocking thread see that a wake is needed. If
            // the word goes from 1 to 3 and the owner releases first, it holds 2, not the expected
            // 3, so FUTEX_WAIT returns EAGAIN at once and no wake is lost.
            m->state_and_waiters_.fetch_add(WAITER_INCREMENT, std::memory_order_relaxed);
            int32_t expected = state + WAITER_INCREMENT;
            while (true) {
                if (Futex(&m->state_and_waiters_, FUTEX_WAIT, expected) != 0 && errno != EINTR && errno != EAGAIN) {
                    QOLMA_LOG(FATAL, COMMON) << "Futex wait failed!";
                }
                expected = m->state_and_waiters_.load(std::memory_order_relaxed);
                if ((expected & HELD_MASK) == 0) {
                    // Being woken does not grant the lock: this thread leaves the waiter count and
                    // competes again from the top.
                    m->state_and_waiters_.fetch_sub(WAITER_INCREMENT, std::memory_order_relaxed);
                    break;
                }
            }
        }
        m->owner_tid_ = tid;
    }
    ++m->lock_count_;
    return true;
}

void MutexUnlock(fmutex* m)
{
    int32_t tid = ThreadId();
    if (m->owner_tid_ != tid) {
        QOLMA_LOG(FATAL, COMMON) << "Trying to unlock mutex which is not held by current thread";
    }
    --m->lock_count_;
    // Inner unlocks of a recursive mutex only lower the count; the last one releases the word.
    if (m->recursive_ && m->lock_count_ > 0) {
        return;
    }
    int32_t state = 0;
    while (true) {
        state = m->state_and_waiters_.load(std::memory_order_relaxed);
        if ((state & HELD_MASK) == 0) {
            QOLMA_LOG(FATAL, COMMON) << "Mutex unlock got unexpected state, mutex is unlocked?";
        }
        // Must come before the release, since afterwards a new holder may already have stored its
        // own id here.
        m->owner_tid_ = 0;
        if (m->state_and_waiters_.compare_exchange_weak(state, state & ~HELD_MASK, std::memory_order_release,
                                                        std::memory_order_relaxed)) {
            break;
        }
    }
    // state is the value from before the release, so 5 means two waiters: the word is now 4 and
    // one of them is woken.
    if ((state & ~HELD_MASK) != 0) {
        Futex(&m->state_and_waiters_, FUTEX_WAKE, 1);
    }
}

void MutexDestroy(fmutex* m)
{
    if (g_deadlock_flag.load()) {
        QOLMA_LOG(WARNING, COMMON) << "Deadlock detected, ignoring Mutex";
        return;
    }
    // Zero means neither a holder nor a registered waiter remains.
    if (m->state_and_waiters_.load(std::memory_order_relaxed) != 0) {
        QOLMA_LOG(FATAL, COMMON) << "Mutex destruction failed; state_and_waiters_ is non zero!";
    } else if (m->owner_tid_ != 0) {
        QOLMA_LOG(FATAL, COMMON) << "Mutex destruction failed; mutex has an owner!";
    }
}

}  // namespace qolma::os::unix::memory::futex
