/*
 * Runs a headless browser as a child process with a throwaway profile directory and hands the kit
 * its command, reply and stderr descriptors. Launch creates the profile, the descriptors and the
 * process, and stores each in the object as it becomes valid, so the destructor can clean up after
 * a failure at any step. Kill and WaitForExit share pid_, which is positive only while there is a
 * child to reap. Launch expects a fresh object, since it overwrites these fields.
 */
#include "devtools/browser_process.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "base/logging.h"

namespace devtools {
namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    ::remove(path);
    // Zero keeps the walk going, so one entry that cannot be removed does not stop the rest.
    return 0;
}

// FTW_DEPTH visits a directory after its contents, when it can be removed. FTW_PHYS does not
// follow symbolic links, so the link goes and its target stays.
void RemoveTree(const std::string& dir)
{
    if (!dir.empty()) {
        ::nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

bool IsOwnedSwitch(const std::string& s)
{
    static const char* const kOwned[] = {"--remote-debugging-port", "--remote-debugging-pipe",
                                         "--remote-debugging-address", "--user-data-dir"};
    for (const char* owned : kOwned) {
        size_t n = std::strlen(owned);
        // Matches the bare switch or one with a value: "--user-data-dir=/x" is owned,
        // "--user-data-dirs" is not. The size test comes first so that s[n] is read only when
        // there is more text.
        if (s.compare(0, n, owned) == 0 && (s.size() == n || s[n] == '=')) {
            return true;
        }
    }
    return false;
}

std::string FormatScale(double scale)
{
    char buf[32];
    // %g drops trailing zeros: 1.0 gives "1" and 1.5 gives "1.5".
    std::snprintf(buf, sizeof(buf), "%g", scale);
    return buf;
}

}  // namespace

BrowserProcess::~BrowserProcess()
{
    // The browser goes before its profile, as a running one could still write files into the
    // directory being removed.
    if (pid_ > 0) {
        Kill();
    }
    CloseAll();
    RemoveTree(profile_dir_);
}

std::vector<std::string> BrowserProcess::BuildArguments(const LaunchOptions& options, const std::string& profile_dir)
{
    std::vector<std::string> args = {
        options.program,
        "--headless",
        "--remote-debugging-pipe",
        "--user-data-dir=" + profile_dir,
        "--no-first-run",
        "--disable-gpu",
        // Windows a page opens are decided by the kit's client.
        "--disable-popup-blocking",
        "--force-device-scale-factor=" + FormatScale(options.device_scale_factor),
        "--window-size=" + std::to_string(options.window_width) + "," + std::to_string(options.window_height),
    };
    if (options.begin_frame_control) {
        // The browser only takes begin frames when every compositor stage
        // runs before it draws.
        args.push_back("--enable-begin-frame-control");
        args.push_back("--run-all-compositor-stages-before-draw");
    }
    for (const std::string& s : options.extra_switches) {
        if (IsOwnedSwitch(s)) {
            // Only the switch name is logged, not its value.
            LOG(WARNING) << "browser switch dropped: " << s.substr(0, s.find('='));
            continue;
        }
        args.push_back(s);
    }
    args.push_back("about:blank");
    return args;
}

bool BrowserProcess::Launch(const LaunchOptions& options, std::string* error)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/engine_kit_profile.XXXXXX";
    // mkdtemp makes the directory 0700: no other user can read the profile.
    if (::mkdtemp(&templ[0]) == nullptr) {
        *error = std::string("cannot make profile directory: ") + std::strerror(errno);
        return false;
    }
    // Stored at once, so that the destructor removes the directory even if a later step fails.
    profile_dir_ = templ;
    if (!options.local_state.empty()) {
        // The stream closes at the end of this block, so the file is complete before the browser
        // starts.
        std::ofstream state(profile_dir_ + "/Local State", std::ios::trunc);
        state << options.local_state;
        if (!state) {
            *error = "cannot write the browser's local state";
            return false;
        }
    }

    // Socket pairs rather than pipes: a write to a dead browser then fails
    // with EPIPE under MSG_NOSIGNAL instead of raising SIGPIPE in the host.
    int commands[2] = {-1, -1};
    int replies[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    bool ok = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) == 0 &&
              ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, replies) == 0 &&
              ::pipe2(err_pipe, O_CLOEXEC) == 0;
    if (!ok) {
        *error = std::string("cannot make browser descriptors: ") + std::strerror(errno);
        // Descriptors that were never made are still -1 and are skipped. The error text is built
        // first because close may change errno.
        for (int fd : {commands[0], commands[1], replies[0], replies[1], err_pipe[0], err_pipe[1]}) {
            if (fd >= 0) ::close(fd);
        }
        return false;
    }

    std::vector<std::string> args = BuildArguments(options, profile_dir_);
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay alive and unchanged until the spawn;
    // envp relies on env in the same way.
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // Nothing of the host's environment reaches the browser: no preload
    // library, no sanitizer options, no display.
    std::vector<std::string> env = {"HOME=" + profile_dir_, "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                    "XDG_CONFIG_HOME=" + profile_dir_, "XDG_CACHE_HOME=" + profile_dir_};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the targets; the sources keep it.
    posix_spawn_file_actions_adddup2(&actions, commands[1], 3);
    // With --remote-debugging-pipe the browser reads commands on descriptor 3 and writes replies
    // on 4, so these numbers are fixed.
    posix_spawn_file_actions_adddup2(&actions, replies[1], 4);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A blocked or ignored signal stays so across exec. The empty mask and the default actions
    // keep the host's own signal settings out of the browser.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Its own process group, so that a kill reaches its helper processes.
    posix_spawnattr_setpgroup(&attr, 0);
    // The attributes set above take effect only with their flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    // Does not search PATH, so options.program must be a path. The error comes back as the result,
    // not in errno.
    int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(commands[1]);
    ::close(replies[1]);
    ::close(err_pipe[1]);
    if (rc != 0) {
        ::close(commands[0]);
        ::close(replies[0]);
        ::close(err_pipe[0]);
        *error = "cannot start " + options.program + ": " + std::strerror(rc);
        return false;
    }
    // The far ends are closed here by now, so the replies and stderr reach end of file once no
    // browser process holds them.
    pid_ = pid;
    command_fd_ = commands[0];
    reply_fd_ = replies[0];
    stderr_fd_ = err_pipe[0];
    // The kit only writes commands; reading that socket end is never done.
    ::shutdown(command_fd_, SHUT_RD);
    return true;
}

void BrowserProcess::CloseCommands()
{
    if (command_fd_ >= 0) {
        ::close(command_fd_);
        // Marked closed so that CloseAll does not close the number again after it has been reused.
        command_fd_ = -1;
    }
}

void BrowserProcess::Kill()
{
    // The guard is vital: kill with -1 would signal every process the user may signal, and 0 the
    // host's own group.
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        // If the browser is not reaped in time, pid_ stays set and a later call can try again.
        WaitForExit(5000);
    }
}

// Polls every 2 ms and checks at least once, even with a time-out of 0. True means no child is
// left to wait for; its exit status is not kept.
bool BrowserProcess::WaitForExit(int timeout_ms)
{
    if (pid_ <= 0) {
        return true;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        // ECHILD means the child was already reaped elsewhere. pid_ is cleared because the system
        // may give a reaped number to another process, which Kill would then hit.
        if (r == pid_ || (r < 0 && errno == ECHILD)) {
            pid_ = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void BrowserProcess::CloseAll()
{
    // Pointers, so that the fields themselves become -1 and a second call does nothing.
    for (int* fd : {&command_fd_, &reply_fd_, &stderr_fd_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

}  // namespace devtools
