/*
 * Intervals: recurring work with a deadline (one frame, say). Between begin
 * and end the runtime measures the load of the QoS's real-time group and asks
 * the kernel for the utilisation the next occurrence needs. QoS 4 tracks
 * load; QoS 5 only keeps the begun state.
 */
#ifndef QRUN_INTERVAL_H
#define QRUN_INTERVAL_H

#include <stdint.h>

#include "qrun/type_def.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* qrun_interval_t;

/* Null for a QoS other than 4 or 5. The others return -1 on a bad handle. */
qrun_interval_t qrun_interval_create(uint64_t deadline_us, qrun_qos_t qos);
int qrun_interval_update(qrun_interval_t it, uint64_t new_deadline_us);
int qrun_interval_begin(qrun_interval_t it);
int qrun_interval_end(qrun_interval_t it);
void qrun_interval_destroy(qrun_interval_t it);
int qrun_interval_join(qrun_interval_t it);
int qrun_interval_leave(qrun_interval_t it);

#ifdef __cplusplus
}
#endif

#endif
