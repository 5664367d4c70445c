/*
 * Starts the renderer as a child process and, on the renderer's side, picks up the descriptors it
 * was given. LaunchRenderer places the three channels on fixed descriptor numbers and writes those
 * numbers into the child's environment. AttachRendererHost, called in the child, reads the same
 * variables, checks them and hands the descriptors to a receiver, once per adapter object. The two
 * halves share no memory; the environment variable names and the descriptor numbers are the whole
 * contract between them.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "factories.h"
#include "hooks.h"
#include "log_adapter.h"
#include "settings.h"

extern char** environ;

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";
// Results of LaunchRenderer besides 0.
constexpr int LAUNCH_BAD_ARGUMENT = 1;
constexpr int LAUNCH_NO_PROGRAM = 2;
constexpr int LAUNCH_SPAWN_FAILED = 3;
// The descriptors the renderer finds its three channels on.
constexpr int CHILD_IPC_FD = 3;
constexpr int CHILD_SHARED_FD = 4;
constexpr int CHILD_CRASH_FD = 5;

// Splits at '#' and drops empty pieces: "a##b#" gives "a" and "b". An empty line gives an empty
// list.
std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> arguments;
    size_t start = 0;
    // start may equal the size after a trailing '#'; substr accepts that position and returns an
    // empty piece, which is skipped.
    while (start <= commandLine.size()) {
        size_t hash = commandLine.find('#', start);
        std::string piece = commandLine.substr(start, hash == std::string::npos ? std::string::npos : hash - start);
        if (!piece.empty()) {
            arguments.push_back(piece);
        }
        if (hash == std::string::npos) {
            break;
        }
        start = hash + 1;
    }
    return arguments;
}

// Reads a decimal descriptor number and accepts it only if that descriptor is open in this
// process. fd is left alone on failure.
bool ParseFd(const char* text, int32_t& fd)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // "12x" fails because end stops at the x. A number too large for long comes back from strtol
    // as LONG_MAX and fails the range check, which also keeps the cast to int exact. F_GETFD fails
    // on a number that is not open.
    if (*end != '\0' || value < 0 || value > 65535 || fcntl(static_cast<int>(value), F_GETFD) < 0) {
        return false;
    }
    fd = static_cast<int32_t>(value);
    return true;
}

class TessrunAdapterImpl : public TessrunAdapter {
public:
    // Returns 0 and sets renderPid on success; on failure renderPid is untouched. The caller's
    // three descriptors stay open either way and remain the caller's to close.
    int LaunchRenderer(const std::string& commandLine, int32_t ipcFd, int32_t sharedFd, int32_t crashFd,
                       pid_t& renderPid) override
    {
        if (ipcFd < 0 || sharedFd < 0 || crashFd < 0 || Hooks::ShouldFail("tessrun.launch")) {
            return LAUNCH_BAD_ARGUMENT;
        }
        std::string program = Settings::Get("MIVO_WEB_RENDERER_PROGRAM");
        // Checked before any descriptor is duplicated, so this return has nothing to undo.
        if (program.empty() || access(program.c_str(), X_OK) != 0) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "renderer program is not set or not executable");
            return LAUNCH_NO_PROGRAM;
        }
        // The program is the configured one; the command line only gives
        // its arguments (argv[0] included), never what runs.
        std::vector<std::string> arguments = SplitCommandLine(commandLine);
        if (arguments.empty()) {
            arguments.push_back(program);
        }
        // The pointers refer into the strings of arguments, so that vector must not grow or change
        // until posix_spawn has returned.
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(&argument[0]);
        }
        argv.push_back(nullptr);

        std::vector<std::string> environment;
        for (char** at = environ; *at != nullptr; ++at) {
            // 14 is the length of the prefix. Inherited entries that begin with it are left out,
            // so the child does not receive values meant for this process; other variables pass
            // through.
            if (std::strncmp(*at, "MIVO_RENDERER_", 14) != 0) {
                environment.push_back(*at);
            }
        }
        environment.push_back(std::string(RENDERER_IPC_FD_ENV) + "=" + std::to_string(CHILD_IPC_FD));
        environment.push_back(std::string(RENDERER_SHARED_FD_ENV) + "=" + std::to_string(CHILD_SHARED_FD));
        environment.push_back(std::string(RENDERER_CRASH_FD_ENV) + "=" + std::to_string(CHILD_CRASH_FD));
        // Taken only after the last push_back, since growing environment could move its strings
        // and leave these pointers dangling.
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(&entry[0]);
        }
        envp.push_back(nullptr);

        // Duplicates above the target numbers first, so that moving one
        // descriptor never overwrites another still to be moved.
        int sources[3] = {ipcFd, sharedFd, crashFd};
        int staged[3] = {-1, -1, -1};
        for (int i = 0; i < 3; ++i) {
            // Starting at 10 keeps the copies clear of 3 to 5. With ipcFd 4 and sharedFd 3, a
            // direct dup2(4, 3) would destroy sharedFd before its turn. Close-on-exec makes the
            // copies vanish in the child.
            staged[i] = fcntl(sources[i], F_DUPFD_CLOEXEC, 10);
            // Reached when a source is not open or the descriptor limit is hit; the copies made so
            // far are closed.
            if (staged[i] < 0) {
                for (int j = 0; j < i; ++j) {
                    close(staged[j]);
                }
                return LAUNCH_BAD_ARGUMENT;
            }
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 runs in the child and leaves close-on-exec off on the target, so descriptors 3, 4
        // and 5 survive the exec.
        posix_spawn_file_actions_adddup2(&actions, staged[0], CHILD_IPC_FD);
        posix_spawn_file_actions_adddup2(&actions, staged[1], CHILD_SHARED_FD);
        posix_spawn_file_actions_adddup2(&actions, staged[2], CHILD_CRASH_FD);
        pid_t pid = 0;
        int status = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // The child has its own copies by now, so these go on success and failure alike.
        for (int fd : staged) {
            close(fd);
        }
        // posix_spawn returns the error number itself, so status is logged and not errno.
        if (status != 0) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "renderer spawn failed: %{public}d", status);
            return LAUNCH_SPAWN_FAILED;
        }
        renderPid = pid;
        Hooks::Record("tessrun.launch " + std::to_string(arguments.size()));
        return 0;
    }

    // Returns false for a null receiver, for a missing or invalid descriptor variable, or when
    // already attached. A failed parse does not use up the one attach.
    bool AttachRendererHost(std::shared_ptr<RendererFdReceiver> receiver) override
    {
        int32_t ipcFd = -1;
        int32_t sharedFd = -1;
        int32_t crashFd = -1;
        if (receiver == nullptr || !ParseFd(std::getenv(RENDERER_IPC_FD_ENV), ipcFd) ||
            !ParseFd(std::getenv(RENDERER_SHARED_FD_ENV), sharedFd) ||
            !ParseFd(std::getenv(RENDERER_CRASH_FD_ENV), crashFd)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (attached_) {
            return false;
        }
        attached_ = true;
        // Called with mutex_ held, so the receiver must not call AttachRendererHost on the same
        // object from NotifyFdInit.
        receiver->NotifyFdInit(ipcFd, sharedFd, crashFd);
        return true;
    }

private:
    std::mutex mutex_;
    // Guarded by mutex_ and never reset.
    bool attached_ = false;
};

}  // namespace

// Each call makes a separate adapter, with its own attached_ flag.
std::unique_ptr<TessrunAdapter> MakeTessrunAdapter()
{
    return std::make_unique<TessrunAdapterImpl>();
}

}  // namespace Pexa
}  // namespace MIVO
