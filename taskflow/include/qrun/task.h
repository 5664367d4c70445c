/*
 * Task runtime C API: attributes, submission with data dependences, waits,
 * executor tasks, coroutine tasks and tuning.
 *
 * Tasks run as coroutines and may move to another worker thread whenever
 * they wait (qrun_wait, qrun_wait_deps, qrun_yield, ...). Never keep the
 * address of a thread-local variable (errno included) across such a call:
 * read it again afterwards.
 */
#ifndef QRUN_TASK_H
#define QRUN_TASK_H

#include "qrun/type_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Attributes. Every function accepts a null attr and logs it. */
int qrun_task_attr_init(qrun_task_attr_t* attr);               /* 0, or -1 for null */
void qrun_task_attr_destroy(qrun_task_attr_t* attr);
void qrun_task_attr_set_name(qrun_task_attr_t* attr, const char* name);
const char* qrun_task_attr_get_name(const qrun_task_attr_t* attr);
/* Negative becomes -1, above 5 becomes 2. */
void qrun_task_attr_set_qos(qrun_task_attr_t* attr, qrun_qos_t qos);
qrun_qos_t qrun_task_attr_get_qos(const qrun_task_attr_t* attr);
/* Microseconds: the task starts no earlier than this after submission. */
void qrun_task_attr_set_delay(qrun_task_attr_t* attr, uint64_t delay_us);
uint64_t qrun_task_attr_get_delay(const qrun_task_attr_t* attr);
void qrun_task_attr_set_coroutine_type(qrun_task_attr_t* attr, int coroutine_type);
int qrun_task_attr_get_coroutine_type(const qrun_task_attr_t* attr);

/* Function storage for one task (kind 0). Build a qrun_function_header_t and
 * the closure in it (at most 96 bytes), then submit it exactly once. */
void* qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_t kind);

/* Submits the task whose storage is f. Outputs are written by the task,
 * inputs read; task handles may be inputs only. */
void qrun_submit_base(qrun_function_header_t* f, const qrun_deps_t* in_deps, const qrun_deps_t* out_deps,
                      const qrun_task_attr_t* attr);
/* As qrun_submit_base, returning a handle (null when refused). */
qrun_task_handle_t qrun_submit_h_base(qrun_function_header_t* f, const qrun_deps_t* in_deps,
                                      const qrun_deps_t* out_deps, const qrun_task_attr_t* attr);
void qrun_task_handle_destroy(qrun_task_handle_t handle);

/* Waits until every task submitted directly by the caller has finished. */
void qrun_wait(void);
/* Waits until the data (or tasks) named by deps are produced. */
void qrun_wait_deps(const qrun_deps_t* deps);
/* 0 when the task will not run; 1 when it has started or was skipped. */
int qrun_skip(qrun_task_handle_t handle);

/* Running task. */
uint64_t qrun_this_task_get_id(void);
int qrun_this_task_update_qos(qrun_qos_t qos);

/* Sleep and yield: on a task the worker goes on with other work. */
int qrun_usleep(uint64_t usec);
void qrun_yield(void);

/* Tuning. */
int qrun_set_cgroup_attr(qrun_qos_t qos, qrun_os_sched_attr* attr);
int qrun_set_cpu_worker_max_num(qrun_qos_t qos, uint32_t num);
int qrun_set_worker_stack_size(qrun_qos_t qos, size_t stack_size);

/* Executor tasks. */
void qrun_executor_task_register_func(qrun_executor_task_func func, qrun_executor_task_type_t type);
void qrun_executor_task_submit(qrun_executor_task* task, const qrun_task_attr_t* attr);
/* 1 when the task was still queued and has been removed, else 0. */
int qrun_executor_task_cancel(qrun_executor_task* task, qrun_qos_t qos);

/* Coroutine tasks: exec runs until it returns qrun_coroutine_ready; a
 * pending coroutine runs again after qrun_wake_coroutine. */
void qrun_submit_coroutine(void* co, qrun_coroutine_ptr_t exec, qrun_function_t destroy, const qrun_deps_t* in_deps,
                           const qrun_deps_t* out_deps, const qrun_task_attr_t* attr);
void qrun_wake_coroutine(void* task);
void* qrun_get_current_task(void);

/* Pollers and timers of the calling thread's QoS. */
typedef void (*qrun_poller_cb)(void* data, uint32_t events);
typedef void (*qrun_timer_cb)(void* data);
int qrun_poller_register(int fd, uint32_t events, void* data, qrun_poller_cb cb);
int qrun_poller_deregister(int fd);
void qrun_poller_wakeup(void);
int qrun_timer_start(uint64_t timeout, void* data, qrun_timer_cb cb);
int qrun_timer_stop(int handle);
int qrun_timer_query(int handle);

/* Runtime log level: 0 error, 1 warning, 2 info, 3 debug. */
int GetQRUNLogLevel(void);
int SetQRUNLogLevel(int level);

#ifdef __cplusplus
}

namespace qrun {
// Adds a trace tag to the running task (replayed around its switches).
void set_trace_tag(const char* name);
// Removes the running task's last trace tag.
void clear_trace_tag();
// Suspends the running task until fd is readable (returns at once off-task).
void sync_io(int fd);
}  // namespace qrun
#endif

#endif /* QRUN_TASK_H */
