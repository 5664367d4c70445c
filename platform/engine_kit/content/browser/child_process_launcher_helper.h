// Child process launch on the kit's process-launcher thread. The launch
// step itself is the platform port's (LaunchProcessOnLauncherThread).
#ifndef ENGINE_KIT_CONTENT_BROWSER_CHILD_PROCESS_LAUNCHER_HELPER_H
#define ENGINE_KIT_CONTENT_BROWSER_CHILD_PROCESS_LAUNCHER_HELPER_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "base/process/launch.h"

namespace content {

// The kit's launch result codes.
constexpr int LAUNCH_RESULT_SUCCESS = 1002;
constexpr int LAUNCH_RESULT_FAILURE = 1003;

class ChildProcessLauncherHelper {
public:
    struct Result {
        pid_t pid = 0;  // 0: no process
        int launch_result = LAUNCH_RESULT_FAILURE;
        bool is_synchronous_launch = false;
    };
    // Launches the child on the launcher thread; done runs there.
    static void Launch(std::vector<std::string> argv, base::LaunchOptions options, std::function<void(Result)> done);
    // The platform's launch step, on the launcher thread: the pid (0 when
    // none) and the result code.
    static pid_t LaunchProcessOnLauncherThread(const std::vector<std::string>& argv, const base::LaunchOptions& options,
                                               bool* is_synchronous_launch, int* launch_result);
    // Stops the launcher thread after the launches already posted.
    static void ShutDown();
};

}  // namespace content

#endif
