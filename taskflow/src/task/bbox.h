// Crash black box: fatal-signal handlers that dump the runtime state to the
// log once per process, and the pieces of the watchdog's text report.
#ifndef QRUN_TASK_BBOX_H
#define QRUN_TASK_BBOX_H

#include <string>

namespace qrun {

// Starts the dump thread and installs the handlers; called on every
// submission, does the work once.
void BBoxInit();
// Run by a suspended coroutine that a dump resumed: logs its stack.
void backtrace(int unused);
void SaveTheBbox();

std::string SaveTaskCounterInfo();
std::string SaveWorkerStatusInfo();
std::string SaveReadyQueueStatusInfo();
std::string SaveTaskStatusInfo();

}  // namespace qrun

#endif
