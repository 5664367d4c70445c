/*
 * Records and constants of the task runtime's C API. The layouts are fixed:
 * programs may declare them themselves.
 */
#ifndef QRUN_TYPE_DEF_H
#define QRUN_TYPE_DEF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* QoS class: -1 inherits the submitting task's class, 0..5 are the classes,
 * 2 is the default. */
typedef int qrun_qos_t;
enum {
    qrun_qos_inherit = -1,
    qrun_qos_background = 0,
    qrun_qos_utility = 1,
    qrun_qos_default = 2,
    qrun_qos_user_initiated = 3,
    qrun_qos_deadline_request = 4,
    qrun_qos_user_interactive = 5,
};

/* Header of a task's function storage. Both functions get the header's own
 * address; the caller's closure data follow the header. */
typedef void (*qrun_function_t)(void*);
typedef struct {
    qrun_function_t exec;
    qrun_function_t destroy;
    uint64_t reserve[2];
} qrun_function_header_t;

typedef enum {
    qrun_dependence_data = 0, /* target is a data address */
    qrun_dependence_task = 1, /* target is a qrun_task_handle_t */
} qrun_dependence_type;

typedef struct {
    uint32_t type; /* a qrun_dependence_type */
    const void* target;
} qrun_dependence_t;

/* A null qrun_deps_t pointer and count 0 both mean no dependences. */
typedef struct {
    uint32_t count;
    const qrun_dependence_t* entries;
} qrun_deps_t;

/* Caller storage of task attributes; opaque. Initialise with
 * qrun_task_attr_init and release with qrun_task_attr_destroy. */
typedef struct {
    uint64_t storage[16];
} qrun_task_attr_t;

/* A submitted task. Each handle holds one reference: destroy it with
 * qrun_task_handle_destroy. */
typedef void* qrun_task_handle_t;

/* Kinds of function storage for qrun_alloc_auto_managed_function_storage_base. */
typedef enum {
    qrun_function_kind_general = 0,
    qrun_function_kind_queue = 1,
} qrun_function_kind_t;

typedef enum {
    qrun_executor_task_type_io = 1,  /* the runtime's coroutine task */
    qrun_executor_task_type_uv = 2,
} qrun_executor_task_type_t;

/* Ready-queue link of an executor task. */
typedef struct qrun_executor_task_link {
    struct qrun_executor_task_link* prev;
    struct qrun_executor_task_link* next;
} qrun_executor_task_link_t;

/* An externally built task that runs the function registered for its type.
 * The caller owns the storage; type-specific fields follow queueLink. Set
 * queueLink to point at itself (both pointers) before submitting. */
typedef struct {
    uintptr_t reserved[2];
    uintptr_t type;
    qrun_executor_task_link_t queueLink;
} qrun_executor_task;

typedef void (*qrun_executor_task_func)(qrun_executor_task* task, qrun_qos_t qos);

/* Scheduling attributes for qrun_set_cgroup_attr (not supported here). */
typedef struct {
    int shares;
    int latency_nice;
    int uclamp_max;
    int uclamp_min;
    int vip_prio;
    const char* cpumap;
} qrun_os_sched_attr;

/* Results of the coroutine task's exec function. */
typedef enum {
    qrun_coroutine_pending = 0,
    qrun_coroutine_ready = 1,
} qrun_coroutine_ret_t;
typedef qrun_coroutine_ret_t (*qrun_coroutine_ptr_t)(void*);

#ifdef __cplusplus
}
#endif

#endif /* QRUN_TYPE_DEF_H */
