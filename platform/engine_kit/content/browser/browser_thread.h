// The browser's UI thread and thread pool as the port's browser-side
// objects post to them: the framework's UI thread and a kit pool, unless a
// test installs threads of its own.
#ifndef ENGINE_KIT_CONTENT_BROWSER_BROWSER_THREAD_H
#define ENGINE_KIT_CONTENT_BROWSER_BROWSER_THREAD_H

#include <memory>

#include "base/task.h"

namespace content {

// False when the UI thread is gone (the task is dropped).
bool PostUITask(base::OnceClosure task);
bool CurrentlyOnUI();
// may_block: the task may wait (a blocking call gets a worker of its own).
void PostThreadPoolTask(base::OnceClosure task, bool may_block);
// Any thread; null restores the framework's UI thread.
void SetUIThreadTaskRunnerForTesting(std::shared_ptr<base::TaskRunner> runner);

}  // namespace content

#endif
