/*
 * Implements the mutex, the recursive mutex and the condition queue, each of which can park either
 * a task or a plain thread. A task is suspended through CoWait and resumed by CoWake, while a
 * thread sleeps on the condition variable of an entry on its own stack. The mutex word l is 0 when
 * free, 1 when held and 2 when held with possible waiters, and only an unlock that finds 2 looks
 * at the list. Timed waits are settled by the entry's status, which the notifier and the time-out
 * race to change and which decides who frees the entry. The objects live in storage given by the
 * caller, so init comes before other calls.
 */
#include "sync/sync.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <new>

#include "co/coroutine.h"
#include "qrun/sync.h"
#include "util/qrun_log.h"
#include "util/spinning_lock.h"
#include "util/trace.h"

namespace qrun {

namespace {

// No thread id reaches this value, so a free recursive mutex never compares equal to a calling
// thread.
constexpr uint64_t OWNER_NONE = ~0ULL;
// Pause instructions a mutex contender spends before it queues itself (the
// last step may run past it), and the longest step between two looks at the
// lock word. Each look pulls the word's line away from the holder, whose
// next take then misses: few, widely spaced looks let a holder retake the
// lock many times in a row, as an unfair thread mutex does.
constexpr uint32_t MUTEX_SPIN_PAUSES = 2048;
constexpr uint32_t MUTEX_SPIN_STEP_MAX = 1024;

CPUEUTask* CurTask()
{
    return this_task::ExecuteCtxTask();
}

// Adds at the tail; with removal at the head the waiters are served in order of arrival. The
// caller holds the lock of the list.
void ListAppend(LinkedList* head, LinkedList* node)
{
    node->prev = head->prev;
    node->next = head;
    head->prev->next = node;
    head->prev = node;
}

// Returns null on an empty list. The removed node is linked to itself, so it keeps no pointer into
// the list.
LinkedList* ListPopHead(LinkedList* head)
{
    LinkedList* node = head->next;
    if (node == head) {
        return nullptr;
    }
    head->next = node->next;
    node->next->prev = head;
    node->prev = node;
    node->next = node;
    return node;
}

void TimedWaitExpired(WaitEntry* base)
{
    auto* we = static_cast<WaitUntilEntry*>(base);
    // Read before the status is settled, because WeTimeoutProc may free the entry or leave it to a
    // notifier to free.
    CPUEUTask* task = we->task;
    if (WaitQueue::WeTimeoutProc(we->wq, we)) {
        QRUN_LOGD("task(%s) timeout out\n", task->name.c_str());
        CoWake(task, true);
    }
}

}  // namespace

// The cast holds only for entries queued with TimedWaitExpired, hence the test of cb first. An
// entry whose wait is not yet notified is left alone.
void ReclaimAtExit(WaitEntry* entry, DelayedCallback cb)
{
    // A timed wait whose notifier won leaves its entry to the time-out.
    if (cb == TimedWaitExpired) {
        auto* we = static_cast<WaitUntilEntry*>(entry);
        if (we->status.load() == WE_NOTIFIED) {
            delete we;
        }
    }
}

void mutexPrivate::init()
{
    l.store(0);
    new (&wlock) fast_mutex();
    list.prev = &list;
    list.next = &list;
}

bool mutexPrivate::try_lock()
{
    int32_t expected = 0;
    return l.compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

// A holder keeps the lock for a short while: a contender that spins,
// backing off so that the holder keeps its cache line, usually gets the lock
// without a suspension and a wake-up. mark is what a successful take
// leaves in the word: a woken waiter takes it as 2, since others may still
// be queued behind it.
bool mutexPrivate::spin_lock(int32_t mark)
{
    // The rounds pause 1, 2, 4 and so on up to 1024 times, which makes eleven looks and 2047
    // pauses. spent adds the step after it was doubled, so it stands at 2046 before the last
    // round, which therefore still runs.
    uint32_t step = 1;
    for (uint32_t spent = 0; spent < MUTEX_SPIN_PAUSES; spent += step) {
        for (uint32_t i = 0; i < step; ++i) {
            CpuRelax();
        }
        int32_t seen = l.load(std::memory_order_relaxed);
        if (seen == 0) {
            // The weak exchange may fail without cause, which costs just another round. With mark
            // 2 a lost race still leaves 2 in the word, so the holder's unlock will look for
            // waiters.
            bool taken = mark == 1 ? l.compare_exchange_weak(seen, 1, std::memory_order_acquire)
                                   : l.exchange(2, std::memory_order_acquire) == 0;
            if (taken) {
                return true;
            }
        }
        if (step < MUTEX_SPIN_STEP_MAX) {
            step *= 2;
        }
    }
    return false;
}

void mutexPrivate::lock()
{
    int32_t expected = 0;
    if (l.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        return;
    }
    if (spin_lock(1)) {
        return;
    }
    // The word already announces waiters, so the caller can queue without writing it again.
    if (l.load(std::memory_order_relaxed) == 2) {
        wait();
        if (spin_lock(2)) {
            return;
        }
    }
    // A result of 0 means the lock was taken, with 2 left in the word because others may be
    // queued. The unlock that follows may then find an empty list, which wake accepts. Any other
    // result marks the lock contended before the caller queues.
    while (l.exchange(2, std::memory_order_acquire) != 0) {
        wait();
        if (spin_lock(2)) {
            return;
        }
    }
}

// Frees the word before waking anyone, so the lock is not handed over: the woken waiter competes
// for it again and a running contender may get there first.
void mutexPrivate::unlock()
{
    if (l.exchange(0, std::memory_order_release) == 2) {
        wake();
    }
}

void mutexPrivate::wait()
{
    CPUEUTask* task = CurTask();
    if (task != nullptr) {
        TraceInstant("QRBK[mtx]|", task->gid);
        CoWait([this](CPUEUTask* waiting) {
            mutexPrivate* self = this;
            WaitEntry* we = &waiting->fq_we;
            we->task = waiting;
            we->weType = 0;
            self->wlock.lock();
            // Checked again under wlock, since unlock clears the word before wake takes wlock.
            // Either the change is seen here and the caller retries, or the entry is in the list
            // before the waker looks. Without this a wake-up could be lost.
            if (self->l.load(std::memory_order_acquire) != 2) {
                self->wlock.unlock();
                return false;
            }
            ListAppend(&self->list, &we->node);
            // A waker may resume the task from here on.
            self->wlock.unlock();
            return true;
        });
        return;
    }
    WaitUntilEntry we;
    we.weType = WE_THREAD;
    wlock.lock();
    if (l.load(std::memory_order_acquire) != 2) {
        wlock.unlock();
        return;
    }
    ListAppend(&list, &we.node);
    // Taken before wlock is released, so a waker that pops the entry at once has to wait for wl
    // until the thread is inside cv.wait.
    std::unique_lock<std::mutex> guard(we.wl);
    wlock.unlock();
    we.cv.wait(guard, [&we] { return we.woken; });
}

void mutexPrivate::wake()
{
    wlock.lock();
    LinkedList* node = ListPopHead(&list);
    if (node == nullptr) {
        wlock.unlock();
        return;
    }
    // The cast requires node to be at the very start of WaitEntry.
    auto* we = reinterpret_cast<WaitEntry*>(node);
    if (we->weType == WE_THREAD) {
        auto* twe = static_cast<WaitUntilEntry*>(we);
        std::unique_lock<std::mutex> guard(twe->wl);
        wlock.unlock();
        twe->woken = true;
        // Notified with wl held: the sleeper cannot return from its wait, and so end the life of
        // the entry on its stack, before this call is done.
        twe->cv.notify_one();
        return;
    }
    CPUEUTask* task = we->task;
    wlock.unlock();
    CoWake(task, false);
}

// Counts parked tasks and threads alike; contenders that are still spinning are not in the list.
size_t mutexPrivate::WaiterCount()
{
    wlock.lock();
    size_t n = 0;
    for (LinkedList* node = list.next; node != &list; node = node->next) {
        ++n;
    }
    wlock.unlock();
    return n;
}

uint64_t RecursiveMutexPrivate::Me()
{
    CPUEUTask* task = CurTask();
    if (task != nullptr) {
        // The top bit keeps tasks and threads apart: the task with gid 5 gives 0x8000000000000005,
        // the thread with id 5 gives 5. A task keeps its identity whichever worker runs it.
        return task->gid | (1ULL << 63);
    }
    return static_cast<uint64_t>(syscall(SYS_gettid));
}

void RecursiveMutexPrivate::init()
{
    owner = OWNER_NONE;
    count = 0;
    new (&guard) fast_mutex();
    mt.init();
}

void RecursiveMutexPrivate::Own(uint64_t me)
{
    guard.lock();
    owner = me;
    count = 1;
    guard.unlock();
}

void RecursiveMutexPrivate::lock()
{
    uint64_t me = Me();
    guard.lock();
    // Only the caller itself ever stores its own id, so the answer stays true after guard is
    // released.
    if (owner == me) {
        ++count;
        guard.unlock();
        return;
    }
    // guard must be dropped before waiting for mt, because the owner needs guard to unlock.
    guard.unlock();
    mt.lock();
    Own(me);
}

bool RecursiveMutexPrivate::try_lock()
{
    uint64_t me = Me();
    guard.lock();
    if (owner == me) {
        ++count;
        guard.unlock();
        return true;
    }
    if (owner != OWNER_NONE) {
        guard.unlock();
        return false;
    }
    guard.unlock();
    // Another caller may hold the inner lock before recording itself.
    if (!mt.try_lock()) {
        return false;
    }
    Own(me);
    return true;
}

void RecursiveMutexPrivate::unlock()
{
    uint64_t me = Me();
    guard.lock();
    if (owner == me) {
        if (--count == 0) {
            // Cleared before mt is released; done later, it could wipe out the record of the next
            // owner. After two locks the first unlock only lowers count to 1. A caller that is not
            // the owner changes nothing.
            owner = OWNER_NONE;
            count = 0;
            guard.unlock();
            mt.unlock();
            return;
        }
    }
    guard.unlock();
}

void WaitQueue::init()
{
    new (&wqlock) spin_mutex();
    // The head is an entry that never waits; linked to itself it means an empty queue. destroy
    // deletes it.
    whead = new WaitUntilEntry();
    whead->qlink.prev = &whead->qlink;
    whead->qlink.next = &whead->qlink;
}

void WaitQueue::Push(WaitUntilEntry* we)
{
    WqNode* head = &whead->qlink;
    we->qlink.prev = head->prev;
    we->qlink.next = head;
    head->prev->next = &we->qlink;
    head->prev = &we->qlink;
}

void WaitQueue::Unlink(WaitUntilEntry* we)
{
    // A null link means the entry is already out, so a waiter may call this after a notifier
    // popped it. The caller holds wqlock.
    if (we->qlink.next == nullptr) {
        return;
    }
    we->qlink.prev->next = we->qlink.next;
    we->qlink.next->prev = we->qlink.prev;
    we->qlink.prev = nullptr;
    we->qlink.next = nullptr;
}

WaitUntilEntry* WaitQueue::PopHead()
{
    WqNode* node = whead->qlink.next;
    if (node == &whead->qlink) {
        return nullptr;
    }
    WaitUntilEntry* we = node->self;
    Unlink(we);
    return we;
}

// Settles a timed wait for the time-out side. True means the time-out won and the task is to be
// told so; false means a notifier already woke it, and only the entry is left to free.
bool WaitQueue::WeTimeoutProc(WaitQueue* wq, WaitUntilEntry* we)
{
    int32_t expected = WE_FREE;
    if (we->status.compare_exchange_strong(expected, WE_TIMEOUT)) {
        wq->wqlock.lock();
        if (we->status.load() == WE_TIMEOUT) {
            Unlink(we);
            delete we;
            wq->wqlock.unlock();
            return true;
        }
        // A notifier popped it meanwhile and waits for this mark to free it.
        we->status.store(WE_TIMEOUT_DONE);
        wq->wqlock.unlock();
        return true;
    }
    // The notifier won; the entry is ours to free.
    delete we;
    return false;
}

// Entered and left with wqlock held. False means the time-out won, so the signal is still unused.
bool WaitQueue::WeNotifyProc(WaitUntilEntry* we)
{
    if (!we->hasWaitTime) {
        return true;
    }
    int32_t expected = WE_FREE;
    if (we->status.compare_exchange_strong(expected, WE_NOTIFIED)) {
        return true;
    }
    we->status.store(WE_NOTIFIED);
    // The time-out needs wqlock to write WE_TIMEOUT_DONE, so spinning with the lock held would
    // never end.
    wqlock.unlock();
    while (we->status.load() != WE_TIMEOUT_DONE) {
        sched_yield();
    }
    delete we;
    wqlock.lock();
    return false;
}

bool WaitQueue::Wake(WaitUntilEntry* we)
{
    if (we->weType == WE_THREAD) {
        std::lock_guard<std::mutex> guard(we->wl);
        we->woken = true;
        we->cv.notify_one();
        return true;
    }
    // Read first: once the status says notified, the time-out callback may free the entry at any
    // moment.
    CPUEUTask* task = we->task;
    if (!WeNotifyProc(we)) {
        return false;
    }
    CoWake(task, false);
    return true;
}

void WaitQueue::NotifyOne()
{
    wqlock.lock();
    while (WaitUntilEntry* we = PopHead()) {
        // An entry lost to its time-out does not use up the signal, so the next waiter is tried.
        if (Wake(we)) {
            break;
        }
    }
    wqlock.unlock();
}

void WaitQueue::NotifyAll()
{
    wqlock.lock();
    while (WaitUntilEntry* we = PopHead()) {
        Wake(we);
        // Opens the lock between two waiters, as woken threads need it to leave their wait.
        wqlock.unlock();
        wqlock.lock();
    }
    wqlock.unlock();
}

void WaitQueue::destroy()
{
    wqlock.lock();
    while (WaitUntilEntry* we = PopHead()) {
        // Settled but not woken: a thread waiter's entry is its own.
        if (we->weType != WE_THREAD) {
            // Marks a timed entry as notified, so that its later time-out just frees it and does
            // not touch this queue, which is gone by then.
            WeNotifyProc(we);
        }
    }
    wqlock.unlock();
    delete whead;
    whead = nullptr;
}

void WaitQueue::ThreadWait(mutexPrivate* lk)
{
    WaitUntilEntry we;
    we.weType = WE_THREAD;
    wqlock.lock();
    Push(&we);
    wqlock.unlock();
    {
        std::unique_lock<std::mutex> guard(we.wl);
        // Released only after the entry is queued, so a notifier that takes lk next finds it. A
        // signal that came even earlier has set woken, and the wait returns at once.
        lk->unlock();
        we.cv.wait(guard, [&we] { return we.woken; });
    }
    // Also waits for a notifier that is still inside Wake, which runs under wqlock and uses this
    // stack entry.
    wqlock.lock();
    Unlink(&we);
    wqlock.unlock();
    lk->lock();
}

bool WaitQueue::ThreadWaitUntil(mutexPrivate* lk, time_point_t deadline)
{
    WaitUntilEntry we;
    we.weType = WE_THREAD;
    wqlock.lock();
    Push(&we);
    wqlock.unlock();
    bool timedOut;
    {
        std::unique_lock<std::mutex> guard(we.wl);
        lk->unlock();
        if (std::chrono::steady_clock::now() < deadline) {
            we.cv.wait_until(guard, deadline, [&we] { return we.woken; });
        }
        // A waiter that took a signal reports it even at its deadline.
        timedOut = !we.woken && std::chrono::steady_clock::now() >= deadline;
    }
    wqlock.lock();
    Unlink(&we);
    wqlock.unlock();
    lk->lock();
    return timedOut;
}

void WaitQueue::SuspendAndWait(mutexPrivate* lk)
{
    CPUEUTask* task = CurTask();
    if (task == nullptr) {
        ThreadWait(lk);
        return;
    }
    auto* we = new WaitUntilEntry();
    we->task = task;
    task->waitEntry = we;
    TraceInstant("QRBK[cnd]|", task->gid);
    CoWait([this, we, lk](CPUEUTask*) {
        WaitQueue* self = this;
        WaitUntilEntry* entry = we;
        mutexPrivate* user = lk;
        self->wqlock.lock();
        self->Push(entry);
        // Done with wqlock still held: no notifier can pop the entry and resume the task before lk
        // is released.
        user->unlock();
        self->wqlock.unlock();
        return true;
    });
    // Without a deadline there is no time-out to share the entry with, so the waiter frees it.
    delete we;
    task->waitEntry = nullptr;
    lk->lock();
}

bool WaitQueue::SuspendAndWaitUntil(mutexPrivate* lk, time_point_t deadline)
{
    CPUEUTask* task = CurTask();
    if (task == nullptr) {
        return ThreadWaitUntil(lk, deadline);
    }
    auto* we = new WaitUntilEntry();
    we->task = task;
    we->hasWaitTime = true;
    we->tp = deadline;
    we->wq = this;
    task->waitEntry = we;
    TraceInstant("QRBK[cnt]|", task->gid);
    CoWait([this, we, lk, deadline](CPUEUTask* waiting) {
        WaitQueue* self = this;
        WaitUntilEntry* entry = we;
        mutexPrivate* user = lk;
        time_point_t tp = deadline;
        self->wqlock.lock();
        self->Push(entry);
        user->unlock();
        self->wqlock.unlock();
        // Only the time-out frees the entry, so it outlives a notifier's wake.
        if (DelayedWakeup(tp, entry, TimedWaitExpired)) {
            return true;
        }
        // DelayedWakeup did not take the entry, so the wait is settled here. If the time-out wins,
        // the task carries on without suspending; otherwise a notifier has claimed it and its
        // CoWake resumes the task.
        if (WeTimeoutProc(self, entry)) {
            waiting->wokenByTimeout = true;
            return false;
        }
        return true;
    });
    task->waitEntry = nullptr;
    bool timedOut = task->wokenByTimeout;
    // Reset so that the next wait of this task does not start out as timed out.
    task->wokenByTimeout = false;
    lk->lock();
    return timedOut;
}

// The C API builds these classes inside the caller's objects, so a member that no longer fits must
// stop the build.
static_assert(sizeof(mutexPrivate) <= sizeof(qrun_mutex_t), "mutex state fits the caller's storage");
static_assert(sizeof(RecursiveMutexPrivate) <= sizeof(qrun_mutex_t), "recursive state fits the caller's storage");
static_assert(sizeof(WaitQueue) <= sizeof(qrun_cond_t), "condition state fits the caller's storage");
static_assert(alignof(RecursiveMutexPrivate) <= alignof(qrun_mutex_t), "mutex storage is aligned");
static_assert(alignof(WaitQueue) <= alignof(qrun_cond_t), "condition storage is aligned");

}  // namespace qrun
