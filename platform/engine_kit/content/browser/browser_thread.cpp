#include "content/browser/browser_thread.h"

#include <mutex>

#include "include/cef_task.h"

namespace content {

namespace {

std::mutex g_mutex;
std::shared_ptr<base::TaskRunner>& TestRunner()
{
    static std::shared_ptr<base::TaskRunner> runner;
    return runner;
}

std::shared_ptr<base::TaskRunner> CurrentTestRunner()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return TestRunner();
}

}  // namespace

bool PostUITask(base::OnceClosure task)
{
    if (std::shared_ptr<base::TaskRunner> runner = CurrentTestRunner()) return runner->PostTask(std::move(task));
    return CefPostTask(TID_UI, std::move(task));
}

bool CurrentlyOnUI()
{
    if (std::shared_ptr<base::TaskRunner> runner = CurrentTestRunner()) return runner->RunsTasksInCurrentSequence();
    return CefCurrentlyOn(TID_UI);
}

void PostThreadPoolTask(base::OnceClosure task, bool may_block)
{
    // Never destroyed: pool tasks may still run while the process exits.
    static base::ThreadPool* pool = new base::ThreadPool(4);
    pool->PostTask(std::move(task), may_block);
}

void SetUIThreadTaskRunnerForTesting(std::shared_ptr<base::TaskRunner> runner)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    TestRunner() = std::move(runner);
}

}  // namespace content
