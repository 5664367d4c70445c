// Starting and stopping the headless browser process. The browser talks to
// the kit only over two descriptors (its fds 3 and 4); it never opens a
// debugging port, and it gets a private profile and a clean environment.
#ifndef ENGINE_KIT_DEVTOOLS_BROWSER_PROCESS_H
#define ENGINE_KIT_DEVTOOLS_BROWSER_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace devtools {

// The Debian headless browser binary itself (not its wrapper script, which
// would start a shell with the caller's environment).
constexpr const char kDefaultBrowserProgram[] = "/usr/lib/chromium/chromium-headless-shell";

struct LaunchOptions {
    std::string program = kDefaultBrowserProgram;
    int window_width = 800;    // device-independent pixels
    int window_height = 600;
    double device_scale_factor = 1.0;
    bool begin_frame_control = false;
    // Further switches ("--name" or "--name=value"); a debugging-port or
    // profile switch among them is dropped (the kit owns both).
    std::vector<std::string> extra_switches;
    // The browser's "Local State" file (JSON text), written into the fresh
    // profile before the browser starts; empty: none.
    std::string local_state;
};

class BrowserProcess {
public:
    BrowserProcess() = default;
    ~BrowserProcess();  // kills and reaps the process, removes the profile
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    // Starts the browser. Returns false with a reason when the profile
    // directory, the descriptors or the process cannot be made.
    bool Launch(const LaunchOptions& options, std::string* error);

    // The argument vector Launch uses for options and a profile directory.
    static std::vector<std::string> BuildArguments(const LaunchOptions& options, const std::string& profile_dir);

    pid_t pid() const { return pid_; }
    int command_fd() const { return command_fd_; }  // the kit writes commands here
    int reply_fd() const { return reply_fd_; }      // replies and events come here
    int stderr_fd() const { return stderr_fd_; }    // the browser's stderr lines
    const std::string& profile_dir() const { return profile_dir_; }

    // Closes the command descriptor (the browser reads end of input).
    void CloseCommands();
    // SIGKILL, unless it has already been reaped.
    void Kill();
    // Waits up to timeout_ms for the process to end; true once reaped.
    bool WaitForExit(int timeout_ms);
    // Whether the process has been reaped (by WaitForExit or Kill+wait).
    bool exited() const { return pid_ <= 0; }

private:
    void CloseAll();

    pid_t pid_ = -1;
    int command_fd_ = -1;
    int reply_fd_ = -1;
    int stderr_fd_ = -1;
    std::string profile_dir_;
};

}  // namespace devtools

#endif
