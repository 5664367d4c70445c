// Task-event counters, the black-box dump flag and the freeze that holds
// task threads still while a dump reads task records.
#ifndef QRUN_UTIL_COUNTERS_H
#define QRUN_UTIL_COUNTERS_H

#include <cstdint>

extern "C" {
void TaskSubmitCounterInc(void);
void TaskEnQueuCounterInc(void);
void TaskDoneCounterInc(void);
void TaskRunCounterInc(void);
void TaskSwitchCounterInc(void);
void TaskFinishCounterInc(void);
void TaskWakeCounterInc(void);
void TaskPendingCounterInc(void);
bool QRUNIsWork(void);
unsigned int GetBboxEnableState(void);
void BboxFreeze(void);
}

namespace qrun {

struct TaskCounters {
    uint32_t submit;
    uint32_t enqueue;
    uint32_t done;
    uint32_t run;
    uint32_t switched;
    uint32_t finish;
    uint32_t wake;
    uint32_t pending;
};

TaskCounters ReadTaskCounters();
// Marks tid as the thread writing a dump (0 ends it and releases the freeze).
void SetBboxDealingThread(uint32_t tid);

}  // namespace qrun

#endif
