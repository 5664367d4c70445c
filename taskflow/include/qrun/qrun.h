/* The task runtime's public C API. */
#ifndef QRUN_QRUN_H
#define QRUN_QRUN_H

#include "qrun/type_def.h"
#include "qrun/task.h"
#include "qrun/sys_ext.h"
#include "qrun/sync.h"
#include "qrun/queue.h"
#include "qrun/interval.h"

#endif
