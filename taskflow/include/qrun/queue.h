/* Serial queues: tasks run one at a time in the order of their due time,
 * and the process-wide watchdog of running queue tasks. */
#ifndef QRUN_QUEUE_H
#define QRUN_QUEUE_H

#include <stdint.h>

#include "qrun/type_def.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* qrun_queue_t;
typedef enum { qrun_queue_serial = 0 } qrun_queue_type_t;

/* Caller storage of the queue attributes. */
typedef struct {
    uint64_t storage[16];
} qrun_queue_attr_t;

int qrun_queue_attr_init(qrun_queue_attr_t* attr);
void qrun_queue_attr_destroy(qrun_queue_attr_t* attr);
/* Below 0: inherit (-1); above 5: default (2). */
void qrun_queue_attr_set_qos(qrun_queue_attr_t* attr, int qos);
int qrun_queue_attr_get_qos(const qrun_queue_attr_t* attr);
/* Per-task execution time-out in microseconds (0: none). */
void qrun_queue_attr_set_timeout(qrun_queue_attr_t* attr, uint64_t timeout_us);
uint64_t qrun_queue_attr_get_timeout(const qrun_queue_attr_t* attr);
/* f: storage of kind qrun_function_kind_queue; null clears the callback. */
void qrun_queue_attr_set_callback(qrun_queue_attr_t* attr, qrun_function_header_t* f);
qrun_function_header_t* qrun_queue_attr_get_callback(const qrun_queue_attr_t* attr);

qrun_queue_t qrun_queue_create(qrun_queue_type_t type, const char* name, const qrun_queue_attr_t* attr);
/* Pending tasks are dropped: their destroy runs, exec never. */
void qrun_queue_destroy(qrun_queue_t queue);

/* f: storage of kind qrun_function_kind_queue; attr may give a delay. */
void qrun_queue_submit(qrun_queue_t queue, qrun_function_header_t* f, const qrun_task_attr_t* attr);
qrun_task_handle_t qrun_queue_submit_h(qrun_queue_t queue, qrun_function_header_t* f, const qrun_task_attr_t* attr);
void qrun_queue_wait(qrun_task_handle_t handle);
/* 0 removed before it ran, 1 not waiting in the queue, -1 error. */
int qrun_queue_cancel(qrun_task_handle_t handle);

/* Watchdog of running queue tasks; the time-out is read when the first
 * queue is created. */
typedef void (*qrun_watchdog_cb)(uint64_t gid, const char* msg, uint32_t len);
void qrun_watchdog_register(qrun_watchdog_cb cb, uint32_t timeout_ms, uint32_t interval);
qrun_watchdog_cb qrun_watchdog_get_cb(void);
uint32_t qrun_watchdog_get_timeout(void);
uint32_t qrun_watchdog_get_interval(void);
/* The runtime state as text: at most len - 1 characters and a NUL. */
void qrun_watchdog_dumpinfo(char* buf, uint32_t len);

#ifdef __cplusplus
}
#endif

#endif /* QRUN_QUEUE_H */
