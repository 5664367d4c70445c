#include "content/browser/child_process_launcher_helper.h"

#include <memory>
#include <mutex>

#include "base/task.h"

namespace content {

namespace {

std::mutex g_lock;
std::unique_ptr<base::Thread> g_launcher;

std::shared_ptr<base::TaskRunner> LauncherRunner()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_launcher) {
        g_launcher.reset(new base::Thread("ProcessLauncher"));
        if (!g_launcher->Start()) {
            g_launcher.reset();
            return nullptr;
        }
    }
    return g_launcher->task_runner();
}

}  // namespace

void ChildProcessLauncherHelper::Launch(std::vector<std::string> argv, base::LaunchOptions options,
                                        std::function<void(Result)> done)
{
    std::shared_ptr<base::TaskRunner> runner = LauncherRunner();
    auto run = [argv, options, done] {
        Result r;
        r.pid = LaunchProcessOnLauncherThread(argv, options, &r.is_synchronous_launch, &r.launch_result);
        if (done) done(r);
    };
    if (!runner) {
        run();
        return;
    }
    runner->PostTask(run);
}

void ChildProcessLauncherHelper::ShutDown()
{
    std::unique_ptr<base::Thread> launcher;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        launcher = std::move(g_launcher);
    }
    if (launcher) launcher->Stop();
}

}  // namespace content
