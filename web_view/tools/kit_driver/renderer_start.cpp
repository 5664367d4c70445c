/*
 * Launches a program as a renderer through the child process launcher and checks that it starts,
 * answers and ends as expected. StartRenderer hands it one end of three socket pairs, waits for
 * the launch callback, reads one answer per channel and reaps the child. Only then does it read
 * the file in which the child left its arguments, as the child has ended by that time.
 */
#include "tools/kit_driver/renderer_start.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "content/browser/child_process_launcher_helper.h"
#include "port/content/browser/child_process_launcher_helper_mivo.h"

namespace kit_driver {
namespace {

constexpr int kAnswerTimeoutMs = 10000;

// What one channel answered within the time; empty when nothing came.
std::string ReadAnswer(int fd)
{
    struct pollfd p {fd, POLLIN, 0};
    // A peer that closes without writing also wakes poll; read then returns 0 and the answer is
    // empty, without the full wait.
    if (poll(&p, 1, kAnswerTimeoutMs) != 1) return "";
    char buffer[16] = {};
    ssize_t n = read(fd, buffer, sizeof(buffer));
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

// The child's exit status, waiting at most ten seconds; a child that does
// not end is killed and reaped (-1).
int Reap(pid_t pid)
{
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        // A child ended by a signal gives -1, so it cannot pass for exit status 0.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // Blocks until the killed child is collected, so no zombie is left.
    waitpid(pid, &status, 0);
    return -1;
}

}  // namespace

int StartRenderer(const std::string& program)
{
    char out[] = "/tmp/kit_driver_renderer.XXXXXX";
    int out_fd = mkstemp(out);
    if (out_fd < 0) {
        std::fprintf(stderr, "kit_driver: no file for the stub's arguments\n");
        return 2;
    }
    // Only the unique name is needed here; the path is passed on through the environment.
    close(out_fd);
    // The platform's launch step runs the configured program only.
    setenv("MIVO_WEB_RENDERER_PROGRAM", program.c_str(), 1);
    setenv("MIVO_WEB_RENDERER_STUB_OUT", out, 1);

    // The browser's ends and the renderer's: shared memory, IPC and crash.
    int ours[3] = {-1, -1, -1};
    base::LaunchOptions options;
    for (int i = 0; i < 3; ++i) {
        int pair[2];
        // Close-on-exec keeps the browser's ends from leaking into the program started.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            std::fprintf(stderr, "kit_driver: no socket pair\n");
            return 2;
        }
        ours[i] = pair[0];
        // The renderer finds its ends at descriptors 10, 11 and 12, in the order of ours.
        options.fds_to_remap.emplace_back(pair[1], 10 + i);
    }
    const std::vector<std::string> argv = {program, "--type=renderer", "--lang=en"};

    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    content::ChildProcessLauncherHelper::Result result;
    content::ChildProcessLauncherHelper::Launch(argv, options, [&](content::ChildProcessLauncherHelper::Result r) {
        std::lock_guard<std::mutex> lock(mutex);
        result = r;
        done = true;
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a callback that ran before this wait, and spurious wakeups.
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
    }
    // The renderer holds its own copies now; a launch still under way keeps
    // them.
    if (done) {
        // With these copies closed, a renderer that exits silently shows up as end of stream on
        // our ends.
        for (const auto& remap : options.fds_to_remap) close(remap.first);
    }

    std::string answers[3];
    int exit_status = -1;
    // The pid must be positive: waitpid and kill take 0 and negative values as groups of
    // processes.
    if (done && result.pid > 0) {
        for (int i = 0; i < 3; ++i) answers[i] = ReadAnswer(ours[i]);
        exit_status = Reap(result.pid);
    }
    for (int fd : ours) close(fd);
    content::ChildProcessLauncherHelper::ShutDown();

    std::vector<std::string> seen;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) seen.push_back(line);
    std::remove(out);
    // Three arguments must give four lines: seen[0] is not compared, seen[1] and seen[2] are the
    // switches, and the last is the keys line. The size is tested first, so the indexes are in
    // range.
    bool arguments_ok = seen.size() == argv.size() + 1 && seen[1] == argv[1] && seen[2] == argv[2] &&
                        seen.back() == "keys 1 1 1";
    bool answered = answers[0] == "shared" && answers[1] == "ipc" && answers[2] == "crash";
    bool good = done && result.pid > 0 && result.launch_result == content::LAUNCH_RESULT_SUCCESS && answered &&
                arguments_ok && exit_status == 0;
    std::printf("renderer %s: command line '%s', pid %d, launch result %d, answers '%s' '%s' '%s', arguments %s, "
                "exit status %d, reaped: %s\n",
                program.c_str(), content::JoinRendererArguments(argv).c_str(), static_cast<int>(result.pid),
                result.launch_result, answers[0].c_str(), answers[1].c_str(), answers[2].c_str(),
                arguments_ok ? "ok" : "DIFFER", exit_status, good ? "ok" : "FAILED");
    return good ? 0 : 1;
}

}  // namespace kit_driver
