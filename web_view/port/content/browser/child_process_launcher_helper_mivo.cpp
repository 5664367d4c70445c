// Renderers are started by the platform's ability framework, not forked
// here: the command line joined with "#" and three descriptors.
#include "port/content/browser/child_process_launcher_helper_mivo.h"

#include "base/logging.h"
#include "content/browser/child_process_launcher_helper.h"
#include "include/cef_command_line.h"
#include "mivo_adapter_helper.h"
#include "service_adapters.h"
#include "tessrun_adapter.h"

namespace content {

namespace {

// Made on first use and kept for later launches (launcher thread only).
std::unique_ptr<MIVO::Pexa::TessrunAdapter>& LaunchAdapter()
{
    // Held through a pointer that is never deleted, so no adapter destructor runs at process exit.
    // Returning a reference lets callers fill or replace the slot.
    static std::unique_ptr<MIVO::Pexa::TessrunAdapter>* adapter = new std::unique_ptr<MIVO::Pexa::TessrunAdapter>;
    return *adapter;
}

}  // namespace

void SetLaunchAdapterForTesting(std::unique_ptr<MIVO::Pexa::TessrunAdapter> adapter)
{
    LaunchAdapter() = std::move(adapter);
}

// "a", "b", "c" give "a#b#c"; a single argument comes back unchanged and an empty list gives an
// empty string.
std::string JoinRendererArguments(const std::vector<std::string>& argv)
{
    std::string text;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i) text += '#';
        text += argv[i];
    }
    return text;
}

pid_t ChildProcessLauncherHelper::LaunchProcessOnLauncherThread(const std::vector<std::string>& argv,
                                                                const base::LaunchOptions& options,
                                                                bool* is_synchronous_launch, int* launch_result)
{
    *is_synchronous_launch = true;
    CefRefPtr<CefCommandLine> browser = CefCommandLine::GetGlobalCommandLine();
    // Stays 0 when descriptors are missing or the adapter's launch fails; the launch result at the
    // end is derived from it.
    pid_t pid = 0;
    if (browser && browser->HasSwitch("for-test")) {
        pid = base::LaunchProcess(argv, options);
    } else if (options.fds_to_remap.size() < 3) {
        // The renderer could not find its channels.
        LOG(ERROR) << "start render process error, " << options.fds_to_remap.size() << " descriptors";
    } else {
        // The list is ordered shared, ipc, crash, while LaunchRenderer takes ipc, shared, crash.
        // Whoever fills fds_to_remap must keep to these positions, since nothing here can tell the
        // descriptors apart.
        int shared = options.fds_to_remap[0].first;
        int ipc = options.fds_to_remap[1].first;
        int crash = options.fds_to_remap[2].first;
        std::unique_ptr<MIVO::Pexa::TessrunAdapter>& adapter = LaunchAdapter();
        // If creation yields null the slot stays empty: this launch fails with -1 and the next one
        // tries again.
        if (!adapter) adapter = MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateTessrunAdapter();
        pid_t render_pid = 0;
        int ret = adapter ? adapter->LaunchRenderer(JoinRendererArguments(argv), ipc, shared, crash, render_pid) : -1;
        if (ret != 0) {
            LOG(ERROR) << "start render process error, ret=" << ret << ", render pid=" << render_pid;
        } else {
            // Copied only when ret is 0, so a pid set by a failed launch is logged but not
            // returned.
            pid = render_pid;
            // A process's main thread has the process id as its thread id, hence pid twice. Status
            // 0 is also what the compositor frame sink receiver reports for a created thread.
            MIVO::Pexa::LoadwardenClientAdapter::ReportKeyThread(static_cast<MIVO::Pexa::LoadwardenStatusAdapter>(0),
                                                                 pid, pid,
                                                                 MIVO::Pexa::LoadwardenRoleAdapter::IMPORTANT_DISPLAY);
            LOG(DEBUG) << "report render process create event success, render pid: " << pid;
        }
    }
    *launch_result = pid != 0 ? LAUNCH_RESULT_SUCCESS : LAUNCH_RESULT_FAILURE;
    return pid;
}

}  // namespace content
