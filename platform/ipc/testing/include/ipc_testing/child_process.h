// The process helpers, under the name the IPC tests include them by.
#ifndef MIVO_PLATFORM_IPC_TESTING_CHILD_PROCESS_H
#define MIVO_PLATFORM_IPC_TESTING_CHILD_PROCESS_H

#include "mivo_testing/child_process.h"

#endif
