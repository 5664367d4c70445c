// C API of the task-aware mutex, condition variable, sleep and runtime
// threads.
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

#include "api/function_wrapper.h"
#include "qrun/sync.h"
#include "qrun/task.h"
#include "sync/sync.h"
#include "util/qrun_log.h"

namespace qrun {
namespace {

// Valid only for storage set up by qrun_mutex_init; the recursive mutex has another layout.
mutexPrivate* Mtx(qrun_mutex_t* mutex)
{
    return reinterpret_cast<mutexPrivate*>(mutex);
}

WaitQueue* Wq(qrun_cond_t* cond)
{
    return reinterpret_cast<WaitQueue*>(cond);
}

// The checks below log under the name of the entry point that was called,
// so a refused call is still told apart from its neighbours.
bool MutexGiven(const qrun_mutex_t* mutex, const char* func)
{
    if (mutex == nullptr) {
        QRUN_LOGE_AS(func, "mutex should not be empty\n");
        return false;
    }
    return true;
}

bool CondGiven(const qrun_cond_t* cond, const char* func)
{
    if (cond == nullptr) {
        QRUN_LOGE_AS(func, "cond should not be empty\n");
        return false;
    }
    return true;
}

// The plain and the recursive mutex share their entry points; only the
// state laid out in the caller's storage differs.
template <typename Lock>
int MutexInit(qrun_mutex_t* mutex, const qrun_mutexattr_t* attr, const char* func)
{
    if (!MutexGiven(mutex, func)) {
        // A null object gives 22 from each entry point of the mutex and condition variable, and
        // nothing is touched.
        return 22;
    }
    // Any attribute object is refused, whatever it holds, and the caller's storage stays as it
    // was.
    if (attr != nullptr) {
        QRUN_LOGE_AS(func, "only support normal mutex\n");
        return -1;
    }
    // Builds the lock in place, so the handle the caller holds is the lock itself. It must not be
    // moved or copied afterwards, since the waiter list points back into it.
    Lock* lock = new (mutex) Lock();
    lock->init();
    return 0;
}

// Lock is deduced from op, which keeps the cast and the method in step. The storage must have been
// initialised as the same kind: a plain call on a recursive mutex would work on the wrong fields.
template <typename Lock>
int MutexCall(qrun_mutex_t* mutex, void (Lock::*op)(), const char* func)
{
    if (!MutexGiven(mutex, func)) {
        return 22;
    }
    (reinterpret_cast<Lock*>(mutex)->*op)();
    return 0;
}

template <typename Lock>
int MutexTryLock(qrun_mutex_t* mutex, const char* func)
{
    if (!MutexGiven(mutex, func)) {
        return 22;
    }
    // Gives 0 when the lock was taken and 16 when it is held elsewhere. A recursive mutex also
    // gives 0 to its present owner, one level deeper.
    return reinterpret_cast<Lock*>(mutex)->try_lock() ? 0 : 16;
}

int CondCall(qrun_cond_t* cond, void (WaitQueue::*op)(), const char* func)
{
    if (!CondGiven(cond, func)) {
        return 22;
    }
    (Wq(cond)->*op)();
    return 0;
}

// The address of the record serves as the thread handle and as the dependence key that orders the
// body before a join or detach.
struct ThreadRecord {
    bool joinable;
    void* result;
};

// Live runtime threads: a handle that was joined or detached is no longer
// here and gets 22 instead of a read of freed memory.
class ThreadTable {
public:
    static ThreadTable& Instance()
    {
        // Allocated once and never deleted, so the table stays usable while static objects are
        // being destroyed.
        static ThreadTable* table = new ThreadTable();
        return *table;
    }
    void Add(ThreadRecord* p)
    {
        std::lock_guard<std::mutex> guard(lock_);
        live_.insert(p);
    }
    // Takes a joinable record out of the table; false if it is not live.
    bool Claim(ThreadRecord* p)
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = live_.find(p);
        // The set is searched by address first; p is read only once it is known to be live.
        if (it == live_.end() || !p->joinable) {
            return false;
        }
        p->joinable = false;
        // Removed under the same lock as the test, so of two joins racing for a handle exactly one
        // gets true.
        live_.erase(it);
        return true;
    }

private:
    std::mutex lock_;
    std::unordered_set<ThreadRecord*> live_;
};

void SubmitBody(std::function<void()> body, const qrun_deps_t* ins, const qrun_deps_t* outs)
{
    // The callable moves into storage obtained from the runtime, so it outlives this call and the
    // caller's frame.
    void* storage = qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_general);
    qrun_submit_base(create_function_wrapper(storage, std::move(body)), ins, outs, nullptr);
}

// The record behind a live, joinable handle, taken out of the table so that
// only one join or detach gets it; null otherwise.
ThreadRecord* ClaimThread(qrun_thread_t thr, const char* func)
{
    if (thr == nullptr) {
        QRUN_LOGE_AS(func, "thr should not be empty\n");
        return nullptr;
    }
    auto* p = static_cast<ThreadRecord*>(thr);
    // A handle that is not live yields null without a log line, unlike a null handle.
    return ThreadTable::Instance().Claim(p) ? p : nullptr;
}

}  // namespace
}  // namespace qrun

using namespace qrun;

extern "C" {

int qrun_mutex_init(qrun_mutex_t* mutex, const qrun_mutexattr_t* attr)
{
    return MutexInit<mutexPrivate>(mutex, attr, __func__);
}

int qrun_mutex_lock(qrun_mutex_t* mutex)
{
    return MutexCall(mutex, &mutexPrivate::lock, __func__);
}

int qrun_mutex_unlock(qrun_mutex_t* mutex)
{
    return MutexCall(mutex, &mutexPrivate::unlock, __func__);
}

int qrun_mutex_trylock(qrun_mutex_t* mutex)
{
    return MutexTryLock<mutexPrivate>(mutex, __func__);
}

int qrun_mutex_destroy(qrun_mutex_t* mutex)
{
    // The plain mutex allocated nothing at init, so only the pointer is checked.
    return MutexGiven(mutex, __func__) ? 0 : 22;
}

int qrun_recursive_mutex_init(qrun_mutex_t* mutex, const qrun_mutexattr_t* attr)
{
    return MutexInit<RecursiveMutexPrivate>(mutex, attr, __func__);
}

int qrun_recursive_mutex_lock(qrun_mutex_t* mutex)
{
    return MutexCall(mutex, &RecursiveMutexPrivate::lock, __func__);
}

int qrun_recursive_mutex_unlock(qrun_mutex_t* mutex)
{
    return MutexCall(mutex, &RecursiveMutexPrivate::unlock, __func__);
}

int qrun_recursive_mutex_trylock(qrun_mutex_t* mutex)
{
    return MutexTryLock<RecursiveMutexPrivate>(mutex, __func__);
}

int qrun_recursive_mutex_destroy(qrun_mutex_t* mutex)
{
    return MutexGiven(mutex, __func__) ? 0 : 22;
}

int qrun_cond_init(qrun_cond_t* cond, const qrun_condattr_t* attr)
{
    (void)attr;
    if (!CondGiven(cond, __func__)) {
        return 22;
    }
    WaitQueue* queue = new (cond) WaitQueue();
    // Allocates the head of the queue, which qrun_cond_destroy frees; each init needs its destroy.
    queue->init();
    return 0;
}

int qrun_cond_signal(qrun_cond_t* cond)
{
    return CondCall(cond, &WaitQueue::NotifyOne, __func__);
}

int qrun_cond_broadcast(qrun_cond_t* cond)
{
    return CondCall(cond, &WaitQueue::NotifyAll, __func__);
}

int qrun_cond_wait(qrun_cond_t* cond, qrun_mutex_t* mutex)
{
    if (cond == nullptr || mutex == nullptr) {
        QRUN_LOGE("cond and mutex should not be empty\n");
        return 22;
    }
    // The mutex has to be a plain one held by the caller. It is released during the wait and held
    // again on return.
    Wq(cond)->SuspendAndWait(Mtx(mutex));
    return 0;
}

int qrun_cond_timedwait(qrun_cond_t* cond, qrun_mutex_t* mutex, const struct timespec* time_point)
{
    if (cond == nullptr || mutex == nullptr || time_point == nullptr) {
        QRUN_LOGE("cond, mutex and time_point should not be empty\n");
        return 22;
    }
    // The seconds are widened before the multiplication. For example 5 s and 250000000 ns become
    // 5250000000 ns.
    auto ns = std::chrono::nanoseconds(static_cast<int64_t>(time_point->tv_sec) * 1000000000LL +
                                       static_cast<int64_t>(time_point->tv_nsec));
    // The time is a point on the steady clock, neither a duration nor wall-clock time.
    time_point_t deadline{std::chrono::duration_cast<std::chrono::steady_clock::duration>(ns)};
    // 110 reports that the deadline passed, 0 that a notifier came first; the mutex is held again
    // in both cases.
    return Wq(cond)->SuspendAndWaitUntil(Mtx(mutex), deadline) ? 110 : 0;
}

int qrun_cond_destroy(qrun_cond_t* cond)
{
    return CondCall(cond, &WaitQueue::destroy, __func__);
}

int qrun_usleep(uint64_t usec)
{
    auto now = std::chrono::steady_clock::now();
    // The end point is fixed from the time of the call, so a delay before the sleep starts does
    // not lengthen it.
    this_task::sleep_until_impl(now + std::chrono::microseconds(usec));
    return 0;
}

int qrun_thread_create(qrun_thread_t* thr, const qrun_thread_attr_t* attr, void* (*func)(void*), void* arg)
{
    if (thr == nullptr || func == nullptr) {
        QRUN_LOGE("thr and func should not be empty\n");
        return 22;
    }
    if (attr != nullptr) {
        QRUN_LOGE("attr should be empty\n");
        return -1;
    }
    auto* p = static_cast<ThreadRecord*>(malloc(sizeof(ThreadRecord)));
    if (p == nullptr) {
        QRUN_LOGE("p is empty\n");
        return 12;
    }
    p->joinable = true;
    p->result = nullptr;
    // Entered before the body is submitted and before the caller sees the handle, so a handle
    // passed on is already known to the table.
    ThreadTable::Instance().Add(p);
    // The body is declared as the producer of p; join and detach name the same address and so come
    // after it.
    qrun_dependence_t out{qrun_dependence_data, p};
    qrun_deps_t outs{1, &out};
    // Captures by value, since this call may return before the body runs. Whatever arg points to
    // must stay valid until then.
    SubmitBody([p, func, arg] { p->result = func(arg); }, nullptr, &outs);
    *thr = p;
    return 0;
}

int qrun_thread_join(qrun_thread_t thr, void** res)
{
    ThreadRecord* p = ClaimThread(thr, __func__);
    if (p == nullptr) {
        return 22;
    }
    qrun_dependence_t dep{qrun_dependence_data, p};
    qrun_deps_t deps{1, &dep};
    // Must come before the result is read and the record freed, because the body writes into it.
    qrun_wait_deps(&deps);
    if (res != nullptr) {
        *res = p->result;
    }
    // The claim above took the handle out of the table, so nobody else can free this record.
    free(p);
    return 0;
}

int qrun_thread_detach(qrun_thread_t thr)
{
    ThreadRecord* p = ClaimThread(thr, __func__);
    if (p == nullptr) {
        return 22;
    }
    qrun_dependence_t in{qrun_dependence_data, p};
    qrun_deps_t ins{1, &in};
    // Freed by a task that depends on the body, so the caller does not wait and the body can still
    // store its result. That result is dropped.
    SubmitBody([p] { free(p); }, &ins, nullptr);
    return 0;
}

}  // extern "C"
