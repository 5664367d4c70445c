/* Task-aware mutex, condition variable and runtime threads.
 *
 * A task that has to wait is suspended and its worker runs other work; a
 * plain thread blocks. Results: 0 success, 22 null object, 16 busy,
 * 110 timed out, -1 other error. */
#ifndef QRUN_SYNC_H
#define QRUN_SYNC_H

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Caller storage; the runtime keeps its state at the start. */
typedef struct {
    uint64_t storage[8];
} qrun_mutex_t;
typedef struct {
    uint64_t storage[8];
} qrun_cond_t;
typedef struct {
    uint64_t storage[1];
} qrun_mutexattr_t;
typedef struct {
    uint64_t storage[1];
} qrun_condattr_t;

/* attr must be null: only normal mutexes exist. */
int qrun_mutex_init(qrun_mutex_t* mutex, const qrun_mutexattr_t* attr);
int qrun_mutex_lock(qrun_mutex_t* mutex);
int qrun_mutex_unlock(qrun_mutex_t* mutex);
int qrun_mutex_trylock(qrun_mutex_t* mutex);
int qrun_mutex_destroy(qrun_mutex_t* mutex);

int qrun_recursive_mutex_init(qrun_mutex_t* mutex, const qrun_mutexattr_t* attr);
int qrun_recursive_mutex_lock(qrun_mutex_t* mutex);
/* Does nothing when the caller is not the owner. */
int qrun_recursive_mutex_unlock(qrun_mutex_t* mutex);
int qrun_recursive_mutex_trylock(qrun_mutex_t* mutex);
int qrun_recursive_mutex_destroy(qrun_mutex_t* mutex);

/* attr is ignored. Destroy only once no waiter remains. */
int qrun_cond_init(qrun_cond_t* cond, const qrun_condattr_t* attr);
int qrun_cond_signal(qrun_cond_t* cond);
int qrun_cond_broadcast(qrun_cond_t* cond);
int qrun_cond_wait(qrun_cond_t* cond, qrun_mutex_t* mutex);
/* The deadline is read on CLOCK_MONOTONIC, not CLOCK_REALTIME:
 * build it from clock_gettime(CLOCK_MONOTONIC, ...). */
int qrun_cond_timedwait(qrun_cond_t* cond, qrun_mutex_t* mutex, const struct timespec* time_point);
int qrun_cond_destroy(qrun_cond_t* cond);

/* A thread-like function run as a runtime task. attr must be null. */
typedef void* qrun_thread_t;
typedef struct {
    uint64_t storage[1];
} qrun_thread_attr_t;
int qrun_thread_create(qrun_thread_t* thr, const qrun_thread_attr_t* attr, void* (*func)(void*), void* arg);
/* res may be null; the handle is gone after a successful join. */
int qrun_thread_join(qrun_thread_t thr, void** res);
int qrun_thread_detach(qrun_thread_t thr);

#ifdef __cplusplus
}
#endif

#endif /* QRUN_SYNC_H */
